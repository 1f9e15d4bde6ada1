#include "data/CostingCause.h"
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

// Why a project's last costing on the open database could not work out its figures.
struct Unworked {
    QuorrelDB::ProjectFigure figure;  // the first figure not worked out; a price needs a cost
    std::string cause;                // CostingCause's words; empty when the figure itself overflowed
    double result;                    // that figure as it came out, for an empty cause
};

// The projects whose last costing could not work out a figure. Kept for the life of the connection:
// every project is costed as the database opens and again whenever it or one of its lines is saved,
// so the map always tells the costing's last word.
std::unordered_map<std::int64_t, Unworked> unworkedFigures;

// In SQL, whether a stored value cannot go into a cost: a text or a blob in a number column, which the
// engine's arithmetic would read as the number at its start ("12,5" as 12), or an infinity (9e999 is
// the engine's spelling of one). The engine sorts every number before every text and blob, so two
// comparisons tell all three apart from a finite number, cheaply enough for a pass over every line of
// every project. NULL is no value and gives NULL here: the line adds nothing, as SUM has always had it.
std::string unusable(const char* column) {
    return std::string("NOT (") + column + " > -9e999 AND " + column + " < 9e999)";
}

// A line sum as the database adds it up, with the number of lines it could not use. TOTAL adds as SUM
// does, but gives 0 where there is no line (or only lines with a NULL input, which add nothing), so
// that it is NULL only where the engine would give NaN: lines of +inf and -inf.
std::string lineSum(const char* product, std::initializer_list<const char*> inputs, const char* from) {
    std::string unusableLine;
    for (const char* input : inputs) unusableLine += (unusableLine.empty() ? "" : " OR ") + unusable(input);
    return std::string("SELECT TOTAL(") + product + ") AS line_sum, COUNT(CASE WHEN " + unusableLine +
           " THEN 1 END) AS unusable_lines " + from;
}

// The four statements of one project's costing, prepared once and reused across a pass. A tool's hourly
// depreciation is worked out by the database from its purchase cost and lifespan, which the engine
// would read from a text's first digits too, so those count as the line's inputs as well.
struct CostingStatements {
    explicit CostingStatements(SQLite::Database& connection)
        : conn(connection),
          materialCost(conn,
                       lineSum("pm.quantity_used * m.cost_per_unit", {"pm.quantity_used", "m.cost_per_unit"},
                               "FROM project_materials pm INNER JOIN materials m ON pm.material_id = "
                               "m.id WHERE pm.project_id = ?")),
          toolCost(conn,
                   lineSum("pt.hours_used * t.hourly_depreciation",
                           {"pt.hours_used", "t.hourly_depreciation", "t.purchase_cost", "t.lifespan_hours"},
                           "FROM project_tools pt INNER JOIN tools t ON pt.tool_id = t.id WHERE "
                           "pt.project_id = ?")),
          projectFields(
              conn, "SELECT labor_hours, hourly_labor_rate, markup_percentage FROM projects WHERE id = ?"),
          update(conn, "UPDATE projects SET calculated_cost = ?, final_price = ? WHERE id = ?") {}

    SQLite::Database& conn;
    SQLite::Statement materialCost;
    SQLite::Statement toolCost;
    SQLite::Statement projectFields;
    SQLite::Statement update;
};

// A project's line sum as the database added it up.
struct LineSum {
    double sum;   // NaN where lines overflow both ways: the engine gives the sum of +inf and -inf as NULL
    bool usable;  // no line holds an input the costing cannot use
};

LineSum lineSumOf(SQLite::Statement& stmt, std::int64_t id) {
    stmt.reset();
    stmt.bind(1, static_cast<int64_t>(id));
    stmt.executeStep();
    const SQLite::Column sum = stmt.getColumn("line_sum");
    const LineSum result = {sum.isNull() ? std::nan("") : sum.getDouble(),
                            stmt.getColumn("unusable_lines").getInt64() == 0};
    stmt.reset();
    return result;
}

// A project's own three figures as the costing takes them, and the words for a markup it cannot take.
struct ProjectFields {
    std::optional<double> laborHours;
    std::optional<double> laborRate;
    std::optional<double> markup;
    std::string markupFault;
};

std::optional<ProjectFields> projectFieldsOf(SQLite::Statement& stmt, std::int64_t id) {
    stmt.reset();
    stmt.bind(1, static_cast<int64_t>(id));
    if (!stmt.executeStep()) return std::nullopt;
    ProjectFields fields{StoredNumber::usableFigure(stmt.getColumn("labor_hours")),
                         StoredNumber::usableFigure(stmt.getColumn("hourly_labor_rate")),
                         StoredNumber::usableFigure(stmt.getColumn("markup_percentage")),
                         {}};
    if (!fields.markup) fields.markupFault = StoredNumber::unusable(stmt.getColumn("markup_percentage"));
    stmt.reset();
    return fields;
}

std::string projectSubject(std::int64_t projectId) {
    return "project " + std::to_string(projectId);
}

// Notes why the project's figures were not worked out, or forgets an earlier note once they are.
// Nothing is looked for unless the costing stopped.
void remember(CostingStatements& s, std::int64_t projectId, const LineSum& materials, const LineSum& tools,
              const ProjectFields& fields, double cost, double price) {
    if (!std::isfinite(cost)) {
        const std::string cause = CostingCause::costCause(s.conn, projectId, materials.sum, tools.sum);
        unworkedFigures[projectId] = {QuorrelDB::ProjectFigure::CalculatedCost, cause, cost};
    } else if (!std::isfinite(price)) {
        const std::string cause = fields.markup ? std::string()
                                                : "the markup percentage of " + projectSubject(projectId) +
                                                      " " + fields.markupFault;
        unworkedFigures[projectId] = {QuorrelDB::ProjectFigure::FinalPrice, cause, price};
    } else {
        unworkedFigures.erase(projectId);
    }
}

void recalculate(CostingStatements& s, std::int64_t projectId) {
    const LineSum materials = lineSumOf(s.materialCost, projectId);
    const LineSum tools = lineSumOf(s.toolCost, projectId);
    const std::optional<ProjectFields> fields = projectFieldsOf(s.projectFields, projectId);
    if (!fields) return;  // no such project: nothing to write

    // A figure that cannot be worked out is NaN here, and what follows from it is too.
    const double nothing = std::nan("");
    double cost = nothing;
    if (materials.usable && tools.usable && fields->laborHours && fields->laborRate) {
        cost = (materials.sum + tools.sum) + (*fields->laborHours * *fields->laborRate);
    }
    const double price =
        std::isfinite(cost) && fields->markup ? cost * ((*fields->markup / 100) + 1) : nothing;
    remember(s, projectId, materials, tools, *fields, cost, price);
    // Typed numbers cannot get here, but numbers another program wrote can: a text in a number column,
    // an infinity, or 1e200 hours at 1e200 an hour, after which a markup of -100 makes the price
    // infinity times zero. SQLite would store NaN as NULL, which the table refuses, and since every
    // open prices every project, the file would never open again. Such a project is stored at cost and
    // price 0, which ProjectFigureWorkedOut tells from a true 0, and the pass goes on with the others.
    const bool workedOut = std::isfinite(cost) && std::isfinite(price);

    s.update.reset();
    s.update.bind(1, workedOut ? cost : 0.0);
    s.update.bind(2, workedOut ? price : 0.0);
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
    return found->second.figure == ProjectFigure::FinalPrice && figure == ProjectFigure::CalculatedCost;
}

std::optional<std::string> UnworkedFigureRefusal(std::int64_t projectId, ProjectFigure figure) {
    if (ProjectFigureWorkedOut(projectId, figure)) return std::nullopt;
    const Unworked& stop = unworkedFigures.at(projectId);
    if (!stop.cause.empty()) return "cannot be worked out: " + stop.cause;
    if (stop.figure == figure) return StoredNumber::notFinite(stop.result);
    // The price of a project whose cost itself overflowed.
    return "cannot be worked out: the calculated cost of " + projectSubject(projectId) + " " +
           StoredNumber::notFinite(stop.result);
}

std::optional<std::string> UnusableMaterialCost(std::int64_t materialId) {
    return detail::translateErrors([&]() -> std::optional<std::string> {
        SQLite::Statement query(Connection(), "SELECT cost_per_unit FROM materials WHERE id = ?");
        query.bind(1, static_cast<int64_t>(materialId));
        if (!query.executeStep() || StoredNumber::usableFigure(query.getColumn(0))) return std::nullopt;
        return CostingCause::materialCostSubject(materialId) + " " +
               StoredNumber::unusable(query.getColumn(0));
    });
}

std::optional<std::string> UnusableToolRate(std::int64_t toolId) {
    return detail::translateErrors([&]() -> std::optional<std::string> {
        SQLite::Statement query(
            Connection(),
            "SELECT purchase_cost, lifespan_hours, hourly_depreciation FROM tools WHERE id = ?");
        query.bind(1, static_cast<int64_t>(toolId));
        if (!query.executeStep()) return std::nullopt;
        const SQLite::Column purchaseCost = query.getColumn(0);
        const SQLite::Column lifespan = query.getColumn(1);
        if (!StoredNumber::usableFigure(purchaseCost))
            return CostingCause::toolPurchaseCostSubject(toolId) + " " + StoredNumber::unusable(purchaseCost);
        if (!StoredNumber::usableFigure(lifespan))
            return CostingCause::toolLifespanSubject(toolId) + " " + StoredNumber::unusable(lifespan);
        // Finite figures whose quotient overflows.
        const double rate = query.getColumn(2).getDouble();
        if (!std::isfinite(rate))
            return CostingCause::toolRateSubject(toolId) + " " + StoredNumber::notFinite(rate);
        return std::nullopt;
    });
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
