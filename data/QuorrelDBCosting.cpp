#include "data/CostingCause.h"
#include "data/CostingFigures.h"
#include "data/CostingMarks.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/Savepoint.h"
#include "data/StoredNumber.h"

#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using QuorrelDB::ProjectFigure;

using Stop = QuorrelDB::detail::CostingStop;

QuorrelDB::detail::CostingMarks* marks() {
    return QuorrelDB::detail::costingMarks();
}

using QuorrelDB::detail::FileState;

FileState fileState(SQLite::Database& conn) {
    SQLite::Statement version(conn, "PRAGMA data_version");
    version.executeStep();
    return {version.getColumn(0).getInt64(), sqlite3_total_changes64(conn.getHandle()), marks()->version()};
}

// The four statements of one project's costing, prepared once and reused across a pass.
struct CostingStatements {
    explicit CostingStatements(SQLite::Database& connection)
        : conn(connection),
          materialCost(conn, "SELECT " + CostingFigures::materialLineSum() + " WHERE pm.project_id = ?"),
          toolCost(conn, "SELECT " + CostingFigures::toolLineSum() + " WHERE pt.project_id = ?"),
          projectFields(
              conn, "SELECT labor_hours, hourly_labor_rate, markup_percentage FROM projects WHERE id = ?"),
          update(conn, "UPDATE projects SET calculated_cost = ?, final_price = ? WHERE id = ?") {}

    SQLite::Database& conn;
    SQLite::Statement materialCost;
    SQLite::Statement toolCost;
    SQLite::Statement projectFields;
    SQLite::Statement update;
};

using CostingFigures::LineSum;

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
    CostingFigures::Fields figures;
    std::string markupFault;
};

std::optional<ProjectFields> projectFieldsOf(SQLite::Statement& stmt, std::int64_t id) {
    stmt.reset();
    stmt.bind(1, static_cast<int64_t>(id));
    if (!stmt.executeStep()) return std::nullopt;
    ProjectFields fields{{StoredNumber::usableFigure(stmt.getColumn("labor_hours")),
                          StoredNumber::usableFigure(stmt.getColumn("hourly_labor_rate")),
                          StoredNumber::usableFigure(stmt.getColumn("markup_percentage"))},
                         {}};
    if (!fields.figures.markup)
        fields.markupFault = StoredNumber::unusable(stmt.getColumn("markup_percentage"));
    stmt.reset();
    return fields;
}

std::string projectSubject(std::int64_t projectId) {
    return "project " + std::to_string(projectId);
}

// A project's figures as a costing works them out from what is stored, and what stopped it, if
// anything did. Nothing is looked for unless the costing stopped.
struct Outcome {
    double cost;
    double price;
    std::optional<Stop> stop;
};

std::optional<Stop> stopOf(CostingStatements& s, std::int64_t projectId, const LineSum& materials,
                           const LineSum& tools, const ProjectFields& fields, double cost, double price) {
    if (!std::isfinite(cost)) {
        return Stop{ProjectFigure::CalculatedCost,
                    CostingCause::costCause(s.conn, projectId, materials.sum, tools.sum), cost};
    }
    if (!std::isfinite(price)) {
        CostingCause::Cause cause;
        if (!fields.figures.markup) {
            cause = {"the markup percentage of " + projectSubject(projectId), fields.markupFault, std::nullopt};
        }
        return Stop{ProjectFigure::FinalPrice, cause, price};
    }
    return std::nullopt;
}

// A project's figures worked out from what is stored, with what they were worked out from; no cause is
// looked for. Reads and writes nothing but the statements' queries; nothing for a project that does
// not exist.
struct Worked {
    LineSum materials;
    LineSum tools;
    ProjectFields fields;
    CostingFigures::Figures figures;
};

std::optional<Worked> figuresOf(CostingStatements& s, std::int64_t projectId) {
    const LineSum materials = lineSumOf(s.materialCost, projectId);
    const LineSum tools = lineSumOf(s.toolCost, projectId);
    const std::optional<ProjectFields> fields = projectFieldsOf(s.projectFields, projectId);
    if (!fields) return std::nullopt;
    return Worked{materials, tools, *fields, CostingFigures::workedOut(materials, tools, fields->figures)};
}

// figuresOf, and what stopped the costing where it stopped.
std::optional<Outcome> evaluate(CostingStatements& s, std::int64_t projectId) {
    const std::optional<Worked> w = figuresOf(s, projectId);
    if (!w) return std::nullopt;
    const auto [cost, price] = w->figures;
    return Outcome{cost, price, stopOf(s, projectId, w->materials, w->tools, w->fields, cost, price)};
}

// Whether the file holds exactly these figures for the project.
bool holdsFigures(SQLite::Database& conn, std::int64_t projectId, double cost, double price) {
    SQLite::Statement query(conn, "SELECT calculated_cost, final_price FROM projects WHERE id = ?");
    query.bind(1, static_cast<int64_t>(projectId));
    return query.executeStep() && StoredNumber::usableFigure(query.getColumn(0)) == cost &&
           StoredNumber::usableFigure(query.getColumn(1)) == price;
}

// Works the project's figures out and writes them; the mark of what it found changes once they are
// committed. Nothing for a project that does not exist.
std::optional<Outcome> recalculate(CostingStatements& s, std::int64_t projectId) {
    std::optional<Outcome> outcome = evaluate(s, projectId);
    if (!outcome) return std::nullopt;  // no such project: nothing to write
    // Typed numbers cannot get here, but numbers another program wrote can: a text in a number column,
    // an infinity, or 1e200 hours at 1e200 an hour, after which a markup of -100 makes the price
    // infinity times zero. SQLite would store NaN as NULL, which the table refuses, and since every
    // open prices every project, the file would never open again. Such a project is stored at cost and
    // price 0, which ProjectFigureWorkedOut tells from a true 0, and the pass goes on with the others.
    const bool workedOut = !outcome->stop;
    const double cost = workedOut ? outcome->cost : 0.0;
    const double price = workedOut ? outcome->price : 0.0;
    s.update.reset();
    s.update.bind(1, cost);
    s.update.bind(2, price);
    s.update.bind(3, static_cast<int64_t>(projectId));
    // A trigger of another program's can ignore the write (RAISE(IGNORE)): the figures then count as
    // worked out only where the file happens to hold them already.
    const bool written = s.update.exec() == 1 || holdsFigures(s.conn, projectId, cost, price);
    marks()->written(projectId, written || outcome->stop ? outcome->stop : Stop::unwrittenFigures());
    return outcome;
}

bool workedOut(const Stop& stop, ProjectFigure figure) {
    // A cost that was not worked out leaves the price unknown as well.
    return stop.figure == ProjectFigure::FinalPrice && figure == ProjectFigure::CalculatedCost;
}

// How a refusal goes on after the name of the figure, for what stops a costing now.
std::string stopWording(std::int64_t projectId, const Stop& stop, ProjectFigure figure) {
    if (stop.unwritten) {
        return "was worked out but could not be stored: the database file kept the figures of " +
               projectSubject(projectId) + " that it holds.";
    }
    if (!stop.cause.empty()) return "cannot be worked out: " + stop.cause.text();
    if (stop.figure == figure) return StoredNumber::notFinite(stop.result);
    // The price of a project whose cost itself overflowed.
    return "cannot be worked out: the calculated cost of " + projectSubject(projectId) + " " +
           StoredNumber::notFinite(stop.result);
}

// The mark of a figure that the last costing written could not work out; nothing where it could.
const Stop* unworkedStop(std::int64_t projectId, ProjectFigure figure) {
    QuorrelDB::detail::CostingMarks* costing = marks();
    const Stop* stop = costing == nullptr ? nullptr : costing->unworked(projectId);
    return stop == nullptr || workedOut(*stop, figure) ? nullptr : stop;
}

// What the figure's refusal says, weighing the last costing written against what is stored now: the
// value that stopped it where it still does, the value that stops it now where another one does,
// and where nothing would stop it any more, that the project is to be priced anew.
std::optional<std::string> refusalOf(CostingStatements& s, std::int64_t projectId, ProjectFigure figure) {
    const Stop* last = unworkedStop(projectId, figure);
    if (last == nullptr) return std::nullopt;
    const std::optional<Outcome> now = evaluate(s, projectId);
    if (!now || (now->stop && *now->stop == *last)) return stopWording(projectId, *last, figure);
    if (now->stop && !workedOut(*now->stop, figure)) return stopWording(projectId, *now->stop, figure);
    if (last->unwritten) return stopWording(projectId, *last, figure);
    const std::string project = projectSubject(projectId);
    return "was not worked out when " + project + " was last priced, and the values it is worked out from " +
           "have changed since: save " + project + " to price it anew.";
}

// Whether the figure, which the last costing written could not work out, would be worked out now: it
// and the cost it needs come out finite. Which value would stop it does not matter here.
bool wouldBeWorkedOut(const CostingFigures::Figures& now, ProjectFigure figure) {
    return std::isfinite(now.cost) && (figure == ProjectFigure::CalculatedCost || std::isfinite(now.price));
}

bool outOfDate(CostingStatements& s, std::int64_t projectId, ProjectFigure figure) {
    const std::optional<Worked> now = figuresOf(s, projectId);
    return now && wouldBeWorkedOut(now->figures, figure);
}

// How a link's refusal names what the costing could not take with the new line: a part that would
// overflow, or a stored value that it would have to cost.
std::string linkRefusal(std::int64_t projectId, const Stop& stop) {
    const auto wouldNotBeFinite = [](const std::string& subject, double value) {
        return subject + " " + StoredNumber::wouldNotBeFinite(value);
    };
    if (stop.cause.empty()) {
        const char* figure = stop.figure == ProjectFigure::CalculatedCost ? "the calculated cost of "
                                                                          : "the final price of ";
        return wouldNotBeFinite(figure + projectSubject(projectId), stop.result);
    }
    if (stop.cause.overflow) return wouldNotBeFinite(stop.cause.subject, *stop.cause.overflow);
    return stop.cause.text();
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
        // One transaction instead of one disk sync per project, or part of the caller's. A failure
        // part-way still keeps the projects recalculated before it: what was done is kept before the
        // error goes on, unless the file refuses that too.
        Savepoint pass(conn, "recalculate_all");
        std::vector<std::int64_t> ids;
        {
            SQLite::Statement query(conn, "SELECT id FROM projects ORDER BY id");
            while (query.executeStep()) ids.push_back(query.getColumn("id").getInt64());
        }
        CostingStatements statements(conn);
        try {
            for (std::int64_t id : ids) recalculate(statements, id);
        } catch (...) {
            try {
                pass.keep();
            } catch (const SQLite::Exception&) {
                // Rolled back: nothing was kept, and the first error is the one to report.
            }
            marks()->settle();
            throw;
        }
        pass.keep();
        marks()->settle();
        // Committed on its own, the pass costed every project against the file as it stands now: no
        // project's figures would come out otherwise, but for those whose write changed nothing.
        if (pass.opensTransaction()) {
            std::unordered_set<std::int64_t> unwritten;
            for (const auto& [projectId, stop] : marks()->unworked()) {
                if (stop.unwritten) unwritten.insert(projectId);
            }
            marks()->rememberOutOfDate(fileState(conn), std::move(unwritten));
        }
    });
}

double ProjectFinalPrice(std::int64_t projectId) {
    return detail::translateErrors([&] {
        SQLite::Statement query(Connection(), "SELECT final_price FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        return query.executeStep() ? query.getColumn("final_price").getDouble() : 0.0;
    });
}

double SellableFinalPrice(std::int64_t projectId) {
    return detail::translateErrors([&] {
        const std::string subject = "the final price of " + projectSubject(projectId) + " ";
        if (const std::optional<std::string> unworked = UnworkedFigureRefusal(projectId, ProjectFigure::FinalPrice))
            throw InvalidNumberError(subject + *unworked);
        SQLite::Statement query(Connection(), "SELECT final_price FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        if (!query.executeStep()) return 0.0;
        // Another program may have written the price since it was worked out: a text, which the
        // engine would read as the number it starts with, or an infinity.
        const SQLite::Column price = query.getColumn(0);
        if (!StoredNumber::usableFigure(price)) throw InvalidNumberError(subject + StoredNumber::unusable(price));
        return price.getDouble();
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
    return unworkedStop(projectId, figure) == nullptr;
}

std::optional<std::string> UnworkedFigureRefusal(std::int64_t projectId, ProjectFigure figure) {
    if (ProjectFigureWorkedOut(projectId, figure)) return std::nullopt;
    return detail::translateErrors([&] {
        CostingStatements statements(Connection());
        return refusalOf(statements, projectId, figure);
    });
}

bool UnworkedFigureOutOfDate(std::int64_t projectId, ProjectFigure figure) {
    if (ProjectFigureWorkedOut(projectId, figure)) return false;
    return detail::translateErrors([&] {
        CostingStatements statements(Connection());
        return outOfDate(statements, projectId, figure);
    });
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

std::unordered_set<std::int64_t> projectsPricedOutOfDate() {
    std::unordered_set<std::int64_t> outdated;
    const std::unordered_map<std::int64_t, Stop>& unworked = marks()->unworked();
    if (unworked.empty()) return outdated;
    // Read before the pass: a change another program commits meanwhile makes the answer older than the
    // state it is kept for, and the next pass works it out again.
    const FileState state = fileState(Connection());
    if (const std::unordered_set<std::int64_t>* known = marks()->outOfDateIn(state)) return *known;
    // One query for all of them rather than the costing's queries once a project: a workshop where
    // another program broke a material's cost can have thousands unpriced.
    std::vector<std::int64_t> unpriced;
    unpriced.reserve(unworked.size());
    for (const auto& [projectId, stop] : unworked) unpriced.push_back(projectId);
    for (const auto& [projectId, now] : CostingFigures::figuresNow(Connection(), unpriced)) {
        if (wouldBeWorkedOut(now, ProjectFigure::FinalPrice)) outdated.insert(projectId);
    }
    marks()->rememberOutOfDate(state, outdated);
    return outdated;
}

void linkAndPrice(std::int64_t projectId, const LineFactor& factor, double amount,
                  const std::function<void()>& writeLine) {
    SQLite::Database& conn = Connection();
    // A line whose own cost overflows is refused first, whatever else stops the project's costing.
    {
        SQLite::Statement query(conn, factor.query);
        query.bind(1, static_cast<int64_t>(factor.recordId));
        if (query.executeStep()) {
            const std::optional<double> figure = StoredNumber::usableFigure(query.getColumn(0));
            if (figure && !std::isfinite(amount * *figure)) {
                StoredNumber::refuseWouldNotBeFinite(
                    "the line cost of " + factor.record + " in " + projectSubject(projectId), amount * *figure);
            }
        }
    }
    CostedWrite write(conn);
    CostingStatements statements(conn);
    const std::optional<Outcome> before = evaluate(statements, projectId);
    writeLine();
    const std::optional<Outcome> after = recalculate(statements, projectId);
    // What already stopped the costing before is not the new line's doing, nor is a markup that holds
    // no number, which may have been there unseen behind a cost the line now mends; anything else is.
    const auto broughtIn = [&](const Stop& stop) {
        const bool markupFault = stop.figure == ProjectFigure::FinalPrice && !stop.cause.empty();
        return !markupFault && !(before && before->stop && *before->stop == stop);
    };
    if (after && after->stop && broughtIn(*after->stop)) {
        throw InvalidNumberError(linkRefusal(projectId, *after->stop));
    }
    write.release();
}

}  // namespace detail

}  // namespace QuorrelDB
