#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/StoredNumber.h"

#include <sqlite3.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The projects of the open database whose last costing could not work out a figure, each with the
// first figure it could not (a cost that could not be worked out leaves the price unknown too). Kept
// for the life of the connection: every project is costed as the database opens and again whenever
// it or one of its lines is saved, so the map always tells the costing's last word.
std::unordered_map<std::int64_t, QuorrelDB::ProjectFigure> unworkedFigures;

// In SQL, whether a stored value cannot go into a cost: a text or a blob in a number column, which the
// engine's arithmetic would read as the number at its start ("12,5" as 12), or an infinity (9e999 is
// the engine's spelling of one). The engine sorts every number before every text and blob, so two
// comparisons tell all three apart from a finite number, cheaply enough for a pass over every line of
// every project. NULL is no value and gives NULL here: the line adds nothing, as SUM has always had it.
std::string unusable(const char* column) {
    return std::string("NOT (") + column + " > -9e999 AND " + column + " < 9e999)";
}

// A line sum as the database adds it up, with the number of lines it could not use.
std::string lineSum(const char* product, const char* alias, std::initializer_list<const char*> inputs,
                    const char* from) {
    std::string unusableLine;
    for (const char* input : inputs) unusableLine += (unusableLine.empty() ? "" : " OR ") + unusable(input);
    return std::string("SELECT COALESCE(SUM(") + product + "), 0) AS " + alias + ", COUNT(CASE WHEN " +
           unusableLine + " THEN 1 END) AS unusable_lines " + from;
}

// The four statements of one project's costing, prepared once and reused across a pass. A tool's hourly
// depreciation is worked out by the database from its purchase cost and lifespan, which the engine
// would read from a text's first digits too, so those count as the line's inputs as well.
struct CostingStatements {
    explicit CostingStatements(SQLite::Database& conn)
        : materialCost(conn, lineSum("pm.quantity_used * m.cost_per_unit", "material_cost",
                                     {"pm.quantity_used", "m.cost_per_unit"},
                                     "FROM project_materials pm INNER JOIN materials m ON pm.material_id = "
                                     "m.id WHERE pm.project_id = ?")),
          toolCost(conn,
                   lineSum("pt.hours_used * t.hourly_depreciation", "tool_cost",
                           {"pt.hours_used", "t.hourly_depreciation", "t.purchase_cost", "t.lifespan_hours"},
                           "FROM project_tools pt INNER JOIN tools t ON pt.tool_id = t.id WHERE "
                           "pt.project_id = ?")),
          projectFields(
              conn, "SELECT labor_hours, hourly_labor_rate, markup_percentage FROM projects WHERE id = ?"),
          update(conn, "UPDATE projects SET calculated_cost = ?, final_price = ? WHERE id = ?") {}

    SQLite::Statement materialCost;
    SQLite::Statement toolCost;
    SQLite::Statement projectFields;
    SQLite::Statement update;
};

// The line sum of the project, or nothing when a line holds an input the costing cannot use.
std::optional<double> usableLineSum(SQLite::Statement& stmt, std::int64_t id, const char* column) {
    stmt.reset();
    stmt.bind(1, static_cast<int64_t>(id));
    stmt.executeStep();
    const bool usable = stmt.getColumn("unusable_lines").getInt64() == 0;
    const double value = stmt.getColumn(column).getDouble();
    stmt.reset();
    if (!usable) return std::nullopt;
    return value;
}

std::optional<double> finite(std::optional<double> value) {
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

void remember(std::int64_t projectId, const std::optional<double>& cost, const std::optional<double>& price) {
    if (!cost) {
        unworkedFigures[projectId] = QuorrelDB::ProjectFigure::CalculatedCost;
    } else if (!price) {
        unworkedFigures[projectId] = QuorrelDB::ProjectFigure::FinalPrice;
    } else {
        unworkedFigures.erase(projectId);
    }
}

void recalculate(CostingStatements& s, std::int64_t projectId) {
    const std::optional<double> materialCost = usableLineSum(s.materialCost, projectId, "material_cost");
    const std::optional<double> toolCost = usableLineSum(s.toolCost, projectId, "tool_cost");

    s.projectFields.reset();
    s.projectFields.bind(1, static_cast<int64_t>(projectId));
    if (!s.projectFields.executeStep()) return;  // no such project: nothing to write
    const std::optional<double> laborHours =
        StoredNumber::usableFigure(s.projectFields.getColumn("labor_hours"));
    const std::optional<double> laborRate =
        StoredNumber::usableFigure(s.projectFields.getColumn("hourly_labor_rate"));
    const std::optional<double> markup =
        StoredNumber::usableFigure(s.projectFields.getColumn("markup_percentage"));
    s.projectFields.reset();

    std::optional<double> calculatedCost;
    if (materialCost && toolCost && laborHours && laborRate) {
        calculatedCost = finite((*materialCost + *toolCost) + (*laborHours * *laborRate));
    }
    std::optional<double> finalPrice;
    if (calculatedCost && markup) finalPrice = finite(*calculatedCost * ((*markup / 100) + 1));
    remember(projectId, calculatedCost, finalPrice);
    // Typed numbers cannot get here, but numbers another program wrote can: a text in a number column,
    // an infinity, or 1e200 hours at 1e200 an hour, after which a markup of -100 makes the price
    // infinity times zero. SQLite would store NaN as NULL, which the table refuses, and since every
    // open prices every project, the file would never open again. Such a project is stored at cost and
    // price 0, which ProjectFigureWorkedOut tells from a true 0, and the pass goes on with the others.
    const bool workedOut = calculatedCost && finalPrice;

    s.update.reset();
    s.update.bind(1, workedOut ? *calculatedCost : 0.0);
    s.update.bind(2, workedOut ? *finalPrice : 0.0);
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

bool ProjectExists(std::int64_t projectId) {
    return detail::translateErrors([&] {
        SQLite::Statement query(Connection(), "SELECT 1 FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        return query.executeStep();
    });
}

bool ProjectFigureWorkedOut(std::int64_t projectId, ProjectFigure figure) {
    const auto found = unworkedFigures.find(projectId);
    if (found == unworkedFigures.end()) return true;
    // A cost that was not worked out leaves the price unknown as well.
    return found->second == ProjectFigure::FinalPrice && figure == ProjectFigure::CalculatedCost;
}

QString ProjectName(std::int64_t projectId) {
    return detail::translateErrors([&]() -> QString {
        SQLite::Statement query(Connection(), "SELECT name FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        return query.executeStep() ? columnText(query, 0) : QString();
    });
}

namespace detail {

void forgetCostingOutcomes() {
    unworkedFigures.clear();
}

}  // namespace detail

}  // namespace QuorrelDB
