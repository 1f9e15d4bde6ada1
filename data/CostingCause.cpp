/*
 * Walks one project's stored inputs value by value to find the one fault a refusal should name.
 * Material lines, tool lines and the labor fields are read in turn, and each value and each
 * product goes to one shared collector that keeps the earliest fault of its kind. The order of the
 * calls therefore decides which fault is reported. The material and tool sums come from the caller
 * and are only tested here, not added up again.
 */
#include "data/CostingCause.h"

#include "data/StoredNumber.h"

#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <optional>

namespace CostingCause {

namespace {

// The first fault of each kind met on the way through a project's inputs. An input that is no number
// is the user's to mend and is named before any overflow, which may only follow from it.
class FirstFaults {
public:
    // A stored input as the costing takes it (NULL as 0), noted when it is no usable figure; it then
    // counts as 0, so that it makes no overflow of its own further on.
    double input(const SQLite::Column& value, const std::string& subject) {
        const std::optional<double> figure = StoredNumber::usableFigure(value);
        // An empty subject marks a free slot, so a later fault never replaces the first one.
        if (!figure && input_.empty()) input_ = {subject, StoredNumber::unusable(value), std::nullopt};
        return figure.value_or(0.0);
    }

    // A part of the cost, noted when it is not finite.
    void part(double value, const std::string& subject) {
        // 1e200 times 1e200 comes out infinite and is noted with that value; NaN is caught as
        // well.
        if (!std::isfinite(value) && part_.empty()) part_ = {subject, FigureWords::notFinite(value), value};
    }

    Cause first() const { return input_.empty() ? part_ : input_; }

private:
    Cause input_;
    Cause part_;
};

std::string projectSubject(std::int64_t projectId) {
    return "project " + std::to_string(projectId);
}

// The query needs its project id as the first parameter. The statement comes back bound but not
// yet stepped.
SQLite::Statement linesOf(SQLite::Database& conn, const char* query, std::int64_t projectId) {
    SQLite::Statement lines(conn, query);
    lines.bind(1, static_cast<int64_t>(projectId));
    return lines;
}

// The id breaks ties between materials of the same name, so the same fault comes first on each
// run.
void walkMaterialLines(SQLite::Database& conn, std::int64_t projectId, FirstFaults& faults) {
    SQLite::Statement lines = linesOf(conn,
                                      "SELECT pm.material_id, pm.quantity_used, m.cost_per_unit FROM "
                                      "project_materials pm INNER JOIN materials m ON pm.material_id = m.id "
                                      "WHERE pm.project_id = ? ORDER BY m.name, pm.material_id",
                                      projectId);
    const std::string inProject = " in " + projectSubject(projectId);
    while (lines.executeStep()) {
        const std::int64_t id = lines.getColumn(0).getInt64();
        const std::string material = "material " + std::to_string(id);
        const double quantity = faults.input(lines.getColumn(1), "the quantity of " + material + inProject);
        const double cost = faults.input(lines.getColumn(2), materialCostSubject(id));
        // An unusable quantity or cost has become 0 by now, so the product stays finite and adds
        // no second fault.
        faults.part(quantity * cost, "the line cost of " + material + inProject);
    }
}

void walkToolLines(SQLite::Database& conn, std::int64_t projectId, FirstFaults& faults) {
    SQLite::Statement lines = linesOf(conn,
                                      "SELECT pt.tool_id, pt.hours_used, t.purchase_cost, t.lifespan_hours, "
                                      "t.hourly_depreciation FROM project_tools pt INNER JOIN tools t ON "
                                      "pt.tool_id = t.id WHERE pt.project_id = ? ORDER BY t.name, pt.tool_id",
                                      projectId);
    const std::string inProject = " in " + projectSubject(projectId);
    while (lines.executeStep()) {
        const std::int64_t id = lines.getColumn(0).getInt64();
        const std::string tool = "tool " + std::to_string(id);
        const double hours = faults.input(lines.getColumn(1), "the number of hours of " + tool + inProject);
        // Purchase cost and lifespan are checked only for their faults, and before the rate worked
        // out from them, so that the field the user can mend is named first.
        faults.input(lines.getColumn(2), toolPurchaseCostSubject(id));
        faults.input(lines.getColumn(3), toolLifespanSubject(id));
        const double rate = faults.input(lines.getColumn(4), toolRateSubject(id));
        faults.part(hours * rate, "the line cost of " + tool + inProject);
    }
}

}  // namespace

// Names no project, since the cost is the material's own and shared by the projects that use it.
std::string materialCostSubject(std::int64_t materialId) {
    return "the cost per unit of material " + std::to_string(materialId);
}

std::string toolPurchaseCostSubject(std::int64_t toolId) {
    return "the purchase cost of tool " + std::to_string(toolId);
}

std::string toolLifespanSubject(std::int64_t toolId) {
    return "the lifespan in hours of tool " + std::to_string(toolId);
}

std::string toolRateSubject(std::int64_t toolId) {
    return "the rate of tool " + std::to_string(toolId);
}

// The walks do not stop at an overflow, because an unusable input further on would outrank it.
Cause costCause(SQLite::Database& conn, std::int64_t projectId, double materialCost, double toolCost) {
    FirstFaults faults;
    walkMaterialLines(conn, projectId, faults);
    walkToolLines(conn, projectId, faults);
    const std::string project = projectSubject(projectId);
    SQLite::Statement fields =
        linesOf(conn, "SELECT labor_hours, hourly_labor_rate FROM projects WHERE id = ?", projectId);
    double laborCost = 0.0;
    if (fields.executeStep()) {
        const double hours = faults.input(fields.getColumn(0), "the number of labor hours of " + project);
        const double rate = faults.input(fields.getColumn(1), "the hourly rate of " + project);
        laborCost = hours * rate;
    }
    // Tested after the single lines, so a sum is named only where no line overflows alone: two
    // lines of 1e308 are finite, their sum is not.
    faults.part(materialCost, "the material cost of " + project);
    faults.part(toolCost, "the tool cost of " + project);
    faults.part(laborCost, "the labor cost of " + project);
    return faults.first();
}

}  // namespace CostingCause
