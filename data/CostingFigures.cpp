#include "data/CostingFigures.h"

#include "data/IdList.h"
#include "data/StoredNumber.h"

#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace CostingFigures {

namespace {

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
    return std::string("TOTAL(") + product + ") AS line_sum, COUNT(CASE WHEN " + unusableLine +
           " THEN 1 END) AS unusable_lines " + from;
}

// The line sum and count of unusable lines of every project in `wanted` that has lines. A project's
// lines are read in the order of the table's key, as the costing of one project reads them, so that both
// add them up in the same order and overflow alike.
std::string lineSums(const std::string& sum, const char* project) {
    return std::string("SELECT ") + project + " AS project_id, " + sum + " WHERE " + project +
           " IN wanted GROUP BY " + project;
}

// The projects asked for come as one JSON array of ids. Each row holds a project's own fields, then
// its material and tool sums, NULL where it has no such line. A tool's hourly depreciation is worked
// out by the database from its purchase cost and lifespan, so those are the line's inputs as well.
std::string projectsQuery() {
    return std::string("WITH wanted(id) AS (SELECT value FROM ") + IdList::kRows +
           ") "
           "SELECT p.id, p.labor_hours, p.hourly_labor_rate, p.markup_percentage, ml.project_id, "
           "ml.line_sum, ml.unusable_lines, tl.project_id, tl.line_sum, tl.unusable_lines FROM projects p "
           "LEFT JOIN (" +
           lineSums(materialLineSum(), "pm.project_id") + ") ml ON ml.project_id = p.id LEFT JOIN (" +
           lineSums(toolLineSum(), "pt.project_id") + ") tl ON tl.project_id = p.id WHERE p.id IN wanted";
}

// The sum of the columns from `first` on (the project, the sum, the count): 0 and usable where the
// project has no such line.
LineSum lineSumAt(const SQLite::Statement& row, int first) {
    if (row.getColumn(first).isNull()) return {0.0, true};
    const SQLite::Column sum = row.getColumn(first + 1);
    return {sum.isNull() ? std::nan("") : sum.getDouble(), row.getColumn(first + 2).getInt64() == 0};
}

}  // namespace

std::string materialLineSum() {
    return lineSum("pm.quantity_used * m.cost_per_unit", {"pm.quantity_used", "m.cost_per_unit"},
                   "FROM project_materials pm INNER JOIN materials m ON pm.material_id = m.id");
}

std::string toolLineSum() {
    return lineSum("pt.hours_used * t.hourly_depreciation",
                   {"pt.hours_used", "t.hourly_depreciation", "t.purchase_cost", "t.lifespan_hours"},
                   "FROM project_tools pt INNER JOIN tools t ON pt.tool_id = t.id");
}

Figures workedOut(const LineSum& materials, const LineSum& tools, const Fields& fields) {
    // A figure that cannot be worked out is NaN here, and what follows from it is too.
    const double nothing = std::nan("");
    double cost = nothing;
    if (materials.usable && tools.usable && fields.laborHours && fields.laborRate) {
        cost = (materials.sum + tools.sum) + (*fields.laborHours * *fields.laborRate);
    }
    const double price = std::isfinite(cost) && fields.markup ? cost * ((*fields.markup / 100) + 1) : nothing;
    return {cost, price};
}

std::vector<ProjectFigures> figuresNow(SQLite::Database& conn, const std::vector<std::int64_t>& projectIds) {
    std::vector<ProjectFigures> figures;
    if (projectIds.empty()) return figures;
    figures.reserve(projectIds.size());
    SQLite::Statement rows(conn, projectsQuery());
    rows.bind(1, IdList::json(projectIds));
    while (rows.executeStep()) {
        const Fields fields{StoredNumber::usableFigure(rows.getColumn(1)),
                            StoredNumber::usableFigure(rows.getColumn(2)),
                            StoredNumber::usableFigure(rows.getColumn(3))};
        figures.push_back(
            {rows.getColumn(0).getInt64(), workedOut(lineSumAt(rows, 4), lineSumAt(rows, 7), fields)});
    }
    return figures;
}

}  // namespace CostingFigures
