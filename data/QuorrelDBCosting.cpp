#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"

#include <sqlite3.h>

#include <cmath>
#include <vector>

namespace {

// The four statements of one project's costing, prepared once and reused across a pass.
struct CostingStatements {
    explicit CostingStatements(SQLite::Database& conn)
        : materialCost(conn,
                       "SELECT COALESCE(SUM(pm.quantity_used * m.cost_per_unit), 0) AS material_cost FROM "
                       "project_materials pm INNER JOIN materials m ON pm.material_id = m.id WHERE pm.project_id = ?"),
          toolCost(conn,
                   "SELECT COALESCE(SUM(pt.hours_used * t.hourly_depreciation), 0) AS tool_cost FROM project_tools pt "
                   "INNER JOIN tools t ON pt.tool_id = t.id WHERE pt.project_id = ?"),
          projectFields(conn, "SELECT labor_hours, hourly_labor_rate, markup_percentage FROM projects WHERE id = ?"),
          update(conn, "UPDATE projects SET calculated_cost = ?, final_price = ? WHERE id = ?") {}

    SQLite::Statement materialCost;
    SQLite::Statement toolCost;
    SQLite::Statement projectFields;
    SQLite::Statement update;
};

double singleValue(SQLite::Statement& stmt, std::int64_t id, const char* column) {
    stmt.reset();
    stmt.bind(1, static_cast<int64_t>(id));
    stmt.executeStep();
    const double value = stmt.getColumn(column).getDouble();
    stmt.reset();
    return value;
}

void recalculate(CostingStatements& s, std::int64_t projectId) {
    const double materialCost = singleValue(s.materialCost, projectId, "material_cost");
    const double toolCost = singleValue(s.toolCost, projectId, "tool_cost");

    s.projectFields.reset();
    s.projectFields.bind(1, static_cast<int64_t>(projectId));
    if (!s.projectFields.executeStep()) return;  // no such project: nothing to write
    const double laborHours = s.projectFields.getColumn("labor_hours").getDouble();
    const double laborRate = s.projectFields.getColumn("hourly_labor_rate").getDouble();
    const double markup = s.projectFields.getColumn("markup_percentage").getDouble();
    s.projectFields.reset();

    double calculatedCost = (materialCost + toolCost) + (laborHours * laborRate);
    double finalPrice = calculatedCost * ((markup / 100) + 1);
    // Typed numbers cannot get here, but numbers another program wrote can (1e200 hours at 1e200 an
    // hour, then a markup of -100 makes the price infinity times zero). SQLite would store NaN as NULL,
    // which the table refuses, and since every open prices every project, the file would never open
    // again. Such a project is stored at cost and price 0 and the pass goes on with the others.
    if (!std::isfinite(calculatedCost) || !std::isfinite(finalPrice)) {
        calculatedCost = 0.0;
        finalPrice = 0.0;
    }

    s.update.reset();
    s.update.bind(1, calculatedCost);
    s.update.bind(2, finalPrice);
    s.update.bind(3, static_cast<int64_t>(projectId));
    s.update.exec();
}

}  // namespace

namespace QuorrelDB {

void RecalculateProjectCosts(std::int64_t projectId) {
    detail::translateErrors([&] {
        CostingStatements statements(Connection());
        recalculate(statements, projectId);
    });
}

void RecalculateAllProjectCosts() {
    detail::translateErrors([&] {
        SQLite::Database& conn = Connection();
        std::vector<std::int64_t> ids;
        {
            SQLite::Statement query(conn, "SELECT id FROM projects ORDER BY id");
            while (query.executeStep()) ids.push_back(query.getColumn("id").getInt64());
        }
        CostingStatements statements(conn);
        // One transaction instead of one disk sync per project. A failure part-way still keeps the
        // projects recalculated before it: what was done is committed before the error goes on.
        // Inside a caller's transaction the work simply joins it.
        const bool ownTransaction = sqlite3_get_autocommit(conn.getHandle()) != 0;
        if (ownTransaction) conn.exec("BEGIN");
        try {
            for (std::int64_t id : ids) recalculate(statements, id);
        } catch (...) {
            if (ownTransaction) {
                try {
                    conn.exec("COMMIT");
                } catch (const SQLite::Exception&) {
                    // The engine already rolled the transaction back; nothing more can be kept.
                }
            }
            throw;
        }
        if (ownTransaction) conn.exec("COMMIT");
    });
}

double ProjectFinalPrice(std::int64_t projectId) {
    return detail::translateErrors([&] {
        SQLite::Statement query(Connection(), "SELECT final_price FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        return query.executeStep() ? query.getColumn("final_price").getDouble() : 0.0;
    });
}

QString ProjectName(std::int64_t projectId) {
    return detail::translateErrors([&]() -> QString {
        SQLite::Statement query(Connection(), "SELECT name FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        return query.executeStep() ? columnText(query, 0) : QString();
    });
}

}  // namespace QuorrelDB
