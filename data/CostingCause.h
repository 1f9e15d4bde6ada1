#pragma once

// What stopped a project's costing, in the words of a refusal, so that the user learns which value to
// mend and where it stands. The costing adds its lines up in the database, which tells that a line
// could not be used or that the sum came to no number, but not which line; so the cause is looked for
// only once a costing has stopped, and an ordinary workshop never pays for it.

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace CostingCause {

// "the cost per unit of material 12": a material's own field, as a refusal names it.
std::string materialCostSubject(std::int64_t materialId);
// "the purchase cost of tool 4" and "the lifespan in hours of tool 4": the tool's fields that its rate
// is worked out from.
std::string toolPurchaseCostSubject(std::int64_t toolId);
std::string toolLifespanSubject(std::int64_t toolId);
// "the rate of tool 4", the hourly depreciation worked out from those two.
std::string toolRateSubject(std::int64_t toolId);

// A value that stops a costing: the field and record it stands in ("the cost per unit of material 12")
// and what is wrong with it ("is not a number ("12,5")."). `overflow` holds the part itself where the
// value is a part of the cost worked out from numbers that came out beyond the range of numbers.
struct Cause {
    std::string subject;
    std::string verdict;
    std::optional<double> overflow;

    bool empty() const { return subject.empty(); }
    // "the cost per unit of material 12 is not a number ("12,5")."
    std::string text() const { return subject + " " + verdict; }
    bool operator==(const Cause& other) const {
        // Two overflows to NaN are the same stop.
        const bool sameOverflow = overflow.has_value() == other.overflow.has_value() &&
                                  (!overflow || *overflow == *other.overflow ||
                                   (std::isnan(*overflow) && std::isnan(*other.overflow)));
        return subject == other.subject && verdict == other.verdict && sameOverflow;
    }
};

// The first value that keeps the project's calculated cost from being worked out, named by field,
// record and stored value ("the cost per unit of material 12 is not a number ("12,5")."). An input that
// holds no number or is not finite comes first: the material lines' quantities and costs per unit,
// the tool lines' hours and the tools' purchase costs, lifespans and rates, in the invoice's order of
// the lines, then the project's labor hours and hourly rate. Only when every input is a number does a
// part of the cost that overflows stop it: a line cost, then the material cost and the tool cost as
// the engine summed them (`materialCost`, `toolCost`; NaN for a sum of lines that overflow both ways),
// then the labor cost. Empty when every part is finite and only their total is not. Raises the
// engine's errors.
Cause costCause(SQLite::Database& conn, std::int64_t projectId, double materialCost, double toolCost);

}  // namespace CostingCause
