#pragma once

// A project's two figures as the costing works them out: the arithmetic from what its lines add up to
// in the database and from its own fields, and the same for many projects in one query, which tells
// whether their figures would be worked out now. No cause is named here: that takes a walk through a
// project's lines of its own (CostingCause), wanted only for a refusal that is shown.

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CostingFigures {

// A project's line sum as the database added it up.
struct LineSum {
    double sum;   // NaN where lines overflow both ways: the engine gives the sum of +inf and -inf as NULL
    bool usable;  // no line holds an input the costing cannot use
};

// A project's own three figures as the costing takes them (StoredNumber::usableFigure): nothing for a
// value it cannot use.
struct Fields {
    std::optional<double> laborHours;
    std::optional<double> laborRate;
    std::optional<double> markup;
};

// The calculated cost and the final price; NaN for a figure that cannot be worked out, and a price is
// worked out only from a cost that was. Either may come out infinite where a part overflows.
struct Figures {
    double cost;
    double price;
};

Figures workedOut(const LineSum& materials, const LineSum& tools, const Fields& fields);

// In SQL, the result columns line_sum and unusable_lines of a project's material lines, and of its tool
// lines, as the costing adds them up, and the FROM clause they come from ("pm" and "m", "pt" and "t"),
// for a WHERE to follow. A tool's hourly depreciation is worked out by the database from its purchase
// cost and lifespan, which the engine would read from a text's first digits too, so those count as the
// line's inputs as well.
std::string materialLineSum();
std::string toolLineSum();

struct ProjectFigures {
    std::int64_t projectId;
    Figures figures;
};

// The figures of the projects asked for as they would be worked out from what is stored now, read in
// one query for all of them however many they are, in no particular order; none for a project that
// does not exist. Raises the engine's errors.
std::vector<ProjectFigures> figuresNow(SQLite::Database& conn, const std::vector<std::int64_t>& projectIds);

}  // namespace CostingFigures
