#include "data/CostingCause.h"
#include "data/CostingFigures.h"
#include "data/CostingMarks.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/QuorrelDBTesting.h"
#include "data/Savepoint.h"
#include "data/StoredNumber.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using QuorrelDB::ProjectFigure;
using QuorrelDB::detail::CostingMarks::Mark;
using QuorrelDB::detail::CostingMarks::Unpriced;

namespace Marks = QuorrelDB::detail::CostingMarks;

// Why a project's figures were not worked out.
struct Stop {
    ProjectFigure figure;       // the first figure not worked out; a price needs a cost
    CostingCause::Cause cause;  // empty when the figure itself overflowed
    double result;              // that figure as it came out, for an empty cause

    bool operator==(const Stop& other) const {
        return figure == other.figure && cause == other.cause &&
               (result == other.result || (std::isnan(result) && std::isnan(other.result)));
    }
};

// A project's stored final price, as the engine holds it.
const std::string kFinalPriceQuery = "SELECT final_price FROM projects WHERE id = ?";

// A project's stored figures and its mark.
const std::string kStoredQuery = std::string("SELECT p.calculated_cost, p.final_price, ") +
                                 QuorrelDB::detail::CostingMarks::kMarkColumns + " FROM projects p" +
                                 QuorrelDB::detail::CostingMarks::kMarksJoin + " WHERE p.id = ?";

// The statements of one project's costing, kept for the connection and reused across a pass and from
// one save to the next.
struct CostingStatements {
    explicit CostingStatements(SQLite::Database& connection)
        : conn(connection),
          cache(QuorrelDB::detail::statementCache(conn)),
          materialCost(cache["SELECT " + CostingFigures::materialLineSum() + " WHERE pm.project_id = ?"]),
          toolCost(cache["SELECT " + CostingFigures::toolLineSum() + " WHERE pt.project_id = ?"]),
          projectFields(
              cache["SELECT labor_hours, hourly_labor_rate, markup_percentage FROM projects WHERE id = ?"]),
          update(cache["UPDATE projects SET calculated_cost = ?, final_price = ? WHERE id = ?"]),
          stored(cache[kStoredQuery]),
          marks(cache) {}
    // A costing that failed part-way may leave one on a row.
    ~CostingStatements() {
        for (SQLite::Statement* statement : {&materialCost, &toolCost, &projectFields, &update, &stored})
            statement->tryReset();
    }
    CostingStatements(const CostingStatements&) = delete;
    CostingStatements& operator=(const CostingStatements&) = delete;

    SQLite::Database& conn;
    StatementCache& cache;
    SQLite::Statement& materialCost;
    SQLite::Statement& toolCost;
    SQLite::Statement& projectFields;
    SQLite::Statement& update;
    SQLite::Statement& stored;
    Marks::Writer marks;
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
    CostingFigures::Figures figures;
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
            cause = {"the markup percentage of " + projectSubject(projectId), fields.markupFault,
                     std::nullopt};
        }
        return Stop{ProjectFigure::FinalPrice, cause, price};
    }
    return std::nullopt;
}

// A project's figures worked out from what is stored, and what stopped the costing where it stopped.
// Reads and writes nothing but the statements' queries; nothing for a project that does not exist.
std::optional<Outcome> evaluate(CostingStatements& s, std::int64_t projectId) {
    const LineSum materials = lineSumOf(s.materialCost, projectId);
    const LineSum tools = lineSumOf(s.toolCost, projectId);
    const std::optional<ProjectFields> fields = projectFieldsOf(s.projectFields, projectId);
    if (!fields) return std::nullopt;
    const CostingFigures::Figures figures = CostingFigures::workedOut(materials, tools, fields->figures);
    return Outcome{figures, stopOf(s, projectId, materials, tools, *fields, figures.cost, figures.price)};
}

// A project's two stored figures as the costing takes them (nothing for a text or an infinity), and
// the mark of the last costing this connection wrote of it, where the row still holds the figures that
// costing left.
struct Stored {
    std::optional<double> cost;
    std::optional<double> price;
    std::optional<Mark> mark;
    bool marked = false;  // a mark of this connection is kept for the row, one that counts or not

    std::optional<double> figure(ProjectFigure f) const {
        return f == ProjectFigure::CalculatedCost ? cost : price;
    }
};

// Read with kStoredQuery.
std::optional<Stored> storedOf(SQLite::Statement& query, std::int64_t projectId) {
    query.reset();
    query.bind(1, static_cast<int64_t>(projectId));
    if (!query.executeStep()) return std::nullopt;
    Stored stored{StoredNumber::usableFigure(query.getColumn(0)),
                  StoredNumber::usableFigure(query.getColumn(1)), Marks::markAt(query, 2),
                  Marks::markedAt(query, 2)};
    query.reset();
    return stored;
}

// What a stored figure is worth now.
enum class Standing {
    Priced,         // the figure is the project's: the costing works it out as stored, or it stands as the
                    // last costing left it, behind later changes of its materials and tools
    NotWorkedOut,   // no figure can be worked out from what is stored now
    OutOfDate,      // the stored 0 was no figure, but one would be worked out now: saving prices it
    Unwritten,      // the last costing worked the figure out, but the row held another after its write
    ZeroOutOfDate,  // a stored 0 this connection holds no mark of, where the costing works out another
                    // figure now: it may be no figure at all, so it is none; saving prices it
};

// The one rule for every place that shows or sells a stored figure. `now` is the figure as the costing
// works it out from what is stored now, not finite where it cannot. The file decides before the marks
// do: a stored figure that is exactly what the costing works out now is the project's, whoever wrote
// it; and a stored 0 that the costing does not work out as 0 now is none, whoever wrote it (another
// instance of the program on the same file writes that 0 for figures it could not work out, as this one
// does, and this one holds no mark of it).
Standing standingOf(ProjectFigure figure, const Stored& stored, double now) {
    const bool workable = std::isfinite(now);
    const std::optional<double> held = stored.figure(figure);
    if (workable && held == now) return Standing::Priced;
    if (stored.mark && stored.mark->covers(figure)) {
        if (!workable) return Standing::NotWorkedOut;
        return stored.mark->unwritten ? Standing::Unwritten : Standing::OutOfDate;
    }
    if (held == 0.0 && !workable) return Standing::NotWorkedOut;
    // A mark of the price alone says that the cost beside it was worked out when it was written.
    if (held == 0.0 && !stored.mark) return Standing::ZeroOutOfDate;
    return Standing::Priced;
}

// Whether the stored figure, which does not stand, would be worked out now: saving the project prices
// it.
bool outOfDate(Standing standing) {
    return standing == Standing::OutOfDate || standing == Standing::Unwritten ||
           standing == Standing::ZeroOutOfDate;
}

// Whether the rule would look at what the costing works out now: without a mark against the figure,
// a stored figure other than 0 stands as it is.
bool needsCosting(ProjectFigure figure, const Stored& stored) {
    return (stored.mark && stored.mark->covers(figure)) || stored.figure(figure) == 0.0;
}

double figureOf(const CostingFigures::Figures& figures, ProjectFigure figure) {
    return figure == ProjectFigure::CalculatedCost ? figures.cost : figures.price;
}

// A costing written: the figures worked out, what stopped it, and how the final price stands after it.
struct Written {
    Outcome outcome;
    Standing price;
};

// The mark of figures written: what stopped their costing, or that the row holds others after their
// write (another program's trigger can ignore the write, RAISE(IGNORE), or write other figures right
// after it).
std::optional<Mark> markOf(const Outcome& outcome, const Stored& after, double cost, double price) {
    if (outcome.stop) return Mark{outcome.stop->figure, false};
    if (after.cost != cost || after.price != price) return Mark{ProjectFigure::CalculatedCost, true};
    return std::nullopt;
}

// Works the project's figures out and writes them, with their mark, in one savepoint: the figures and
// the mark are kept together or not at all. Nothing for a project that does not exist.
std::optional<Written> recalculate(CostingStatements& s, std::int64_t projectId) {
    std::optional<Outcome> outcome = evaluate(s, projectId);
    if (!outcome) return std::nullopt;  // no such project: nothing to write
    Savepoint write(s.conn, "costing");
    // Typed numbers cannot get here, but numbers another program wrote can: a text in a number column,
    // an infinity, or 1e200 hours at 1e200 an hour, after which a markup of -100 makes the price
    // infinity times zero. SQLite would store NaN as NULL, which the table refuses, and since every
    // open prices every project, the file would never open again. Such a project is stored at cost and
    // price 0, which its mark tells from a true 0, and the pass goes on with the others.
    const bool workedOut = !outcome->stop;
    const double cost = workedOut ? outcome->figures.cost : 0.0;
    const double price = workedOut ? outcome->figures.price : 0.0;
    s.update.reset();
    s.update.bind(1, cost);
    s.update.bind(2, price);
    s.update.bind(3, static_cast<int64_t>(projectId));
    s.update.exec();
    // Read back by its key: the figures count as written only where the row holds them now.
    std::optional<Stored> after = storedOf(s.stored, projectId);
    const std::optional<Mark> before = after ? after->mark : std::nullopt;
    if (after) after->mark = markOf(*outcome, *after, cost, price);
    const std::optional<Mark> mark = after ? after->mark : std::nullopt;
    // A mark that no longer counts (another instance wrote its own figures over those it was written
    // with) goes too, so that it cannot count again where the row comes to hold those figures once more.
    if (mark != before || (!mark && after && after->marked)) s.marks.write(projectId, mark);
    write.keep();
    if (!after) return std::nullopt;  // another program's trigger deleted it
    const Standing standing = standingOf(ProjectFigure::FinalPrice, *after, outcome->figures.price);
    return Written{std::move(*outcome), standing};
}

// How a refusal goes on after the name of the figure, for what stops a costing now.
std::string stopWording(std::int64_t projectId, const Stop& stop, ProjectFigure figure) {
    if (!stop.cause.empty()) return "cannot be worked out: " + stop.cause.text();
    if (stop.figure == figure) return FigureWords::notFinite(stop.result);
    // The price of a project whose cost itself overflowed.
    return "cannot be worked out: the calculated cost of " + projectSubject(projectId) + " " +
           FigureWords::notFinite(stop.result);
}

// How the figure stands, and the costing it was judged by where it took one.
struct Judged {
    Standing standing;
    std::optional<Outcome> now;
};

// The project's costing statements are prepared only where the figure has to be weighed against one:
// for a figure that stands as stored, the answer is one look-up.
std::optional<Judged> judge(SQLite::Database& conn, std::int64_t projectId, ProjectFigure figure,
                            std::optional<CostingStatements>& statements) {
    const CachedStatement query(QuorrelDB::detail::statementCache(conn), kStoredQuery);
    const std::optional<Stored> stored = storedOf(*query, projectId);
    if (!stored) return std::nullopt;
    if (!needsCosting(figure, *stored)) return Judged{Standing::Priced, std::nullopt};
    if (!statements) statements.emplace(conn);
    std::optional<Outcome> now = evaluate(*statements, projectId);
    if (!now) return std::nullopt;
    return Judged{standingOf(figure, *stored, figureOf(now->figures, figure)), std::move(now)};
}

// What the figure's refusal says, true of what is stored now: the value that stops its costing, that
// the project is to be priced anew where nothing would stop it any more, or that the file kept other
// figures than the costing wrote. Nothing for a figure that stands.
std::optional<std::string> refusalOf(SQLite::Database& conn, std::int64_t projectId, ProjectFigure figure,
                                     std::optional<CostingStatements>& statements) {
    const std::optional<Judged> judged = judge(conn, projectId, figure, statements);
    if (!judged) return std::nullopt;
    const std::string project = projectSubject(projectId);
    switch (judged->standing) {
        case Standing::Priced:
            return std::nullopt;
        case Standing::NotWorkedOut:
            return stopWording(projectId, *judged->now->stop, figure);
        case Standing::Unwritten:
            return "was worked out but could not be stored: the database file kept the figures of " +
                   project + " that it holds.";
        case Standing::ZeroOutOfDate:
            return "is stored as 0, but the values it is worked out from give another figure now: save " +
                   project + " to price it anew.";
        case Standing::OutOfDate:
            break;
    }
    return "was not worked out when " + project + " was last priced, and the values it is worked out from " +
           "have changed since: save " + project + " to price it anew.";
}

// How a link's refusal names what the costing could not take with the new line: a part that would
// overflow, or a stored value that it would have to cost.
std::string linkRefusal(std::int64_t projectId, const Stop& stop) {
    const auto wouldNotBeFinite = [](const std::string& subject, double value) {
        return subject + " " + FigureWords::wouldNotBeFinite(value);
    };
    if (stop.cause.empty()) {
        const char* figure =
            stop.figure == ProjectFigure::CalculatedCost ? "the calculated cost of " : "the final price of ";
        return wouldNotBeFinite(figure + projectSubject(projectId), stop.result);
    }
    if (stop.cause.overflow) return wouldNotBeFinite(stop.cause.subject, *stop.cause.overflow);
    return stop.cause.text();
}

// The projects whose final price does not stand, worked out from the file as it stands: those with a
// mark and those stored at 0, in one query for all of them (CostingFigures::figuresNow).
Unpriced workOutUnpriced(SQLite::Database& conn) {
    std::unordered_map<std::int64_t, Stored> candidates;
    std::vector<std::int64_t> ids;
    {
        const CachedStatement query(QuorrelDB::detail::statementCache(conn),
                                    std::string("SELECT p.id, p.final_price, ") + Marks::kMarkColumns +
                                        " FROM projects p" + Marks::kMarksJoin +
                                        " WHERE m.project_id IS NOT NULL OR p.final_price = 0");
        while (query->executeStep()) {
            const std::int64_t id = query->getColumn(0).getInt64();
            candidates.emplace(id, Stored{std::nullopt, StoredNumber::usableFigure(query->getColumn(1)),
                                          Marks::markAt(*query, 2)});
            ids.push_back(id);
        }
    }
    Unpriced unpriced;
    for (const auto& [projectId, now] : CostingFigures::figuresNow(conn, ids)) {
        const Standing standing = standingOf(ProjectFigure::FinalPrice, candidates.at(projectId), now.price);
        if (standing != Standing::Priced) {
            unpriced.emplace(projectId, outOfDate(standing));
        }
    }
    return unpriced;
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
        Savepoint pass(conn, "recalculate_all", Savepoint::Lock::AtBegin);
        std::vector<std::int64_t> ids;
        {
            SQLite::Statement query(conn, "SELECT id FROM projects ORDER BY id");
            while (query.executeStep()) ids.push_back(query.getColumn("id").getInt64());
        }
        CostingStatements statements(conn);
        // Every project is costed against the file as this transaction sees it, so the Project menu's
        // answer is known once the pass is done, and remembered for that state of the file with the rest.
        Unpriced unpriced;
        try {
            for (std::int64_t id : ids) {
                const std::optional<Written> written = recalculate(statements, id);
                if (written && written->price != Standing::Priced)
                    unpriced.emplace(id, outOfDate(written->price));
            }
        } catch (...) {
            try {
                pass.keep();
            } catch (const SQLite::Exception&) {
                // Rolled back: nothing was kept, and the first error is the one to report.
            }
            throw;
        }
        detail::CostingMarks::remember(conn, unpriced);
        pass.keep();
    });
}

double testing::ProjectFinalPrice(std::int64_t projectId) {
    return detail::translateErrors([&] {
        const CachedStatement query(detail::statementCache(Connection()), kFinalPriceQuery);
        query->bind(1, static_cast<int64_t>(projectId));
        return query->executeStep() ? query->getColumn(0).getDouble() : 0.0;
    });
}

double SellableFinalPrice(std::int64_t projectId) {
    return detail::translateErrors([&] {
        const std::string subject = "the final price of " + projectSubject(projectId) + " ";
        if (const std::optional<std::string> unworked =
                UnworkedFigureRefusal(projectId, ProjectFigure::FinalPrice))
            throw InvalidNumberError(subject + *unworked);
        const CachedStatement query(detail::statementCache(Connection()), kFinalPriceQuery);
        query->bind(1, static_cast<int64_t>(projectId));
        if (!query->executeStep()) return 0.0;
        // Another program may have written the price since it was worked out: a text, which the
        // engine would read as the number it starts with, or an infinity.
        const SQLite::Column price = query->getColumn(0);
        if (!StoredNumber::usableFigure(price))
            throw InvalidNumberError(subject + StoredNumber::unusable(price));
        return price.getDouble();
    });
}

bool ProjectExists(std::int64_t projectId) {
    return detail::translateErrors([&] {
        const CachedStatement query(detail::statementCache(Connection()),
                                    "SELECT 1 FROM projects WHERE id = ?");
        query->bind(1, static_cast<int64_t>(projectId));
        return query->executeStep();
    });
}

bool testing::ProjectFigureWorkedOut(std::int64_t projectId, ProjectFigure figure) {
    return !UnworkedFigureRefusal(projectId, figure);
}

std::optional<std::string> UnworkedFigureRefusal(std::int64_t projectId, ProjectFigure figure) {
    return detail::translateErrors([&] {
        SQLite::Database& conn = Connection();
        // The stored figure, its mark and the costing it is weighed against, as one state of the file.
        Savepoint read(conn, "figure_refusal");
        std::optional<CostingStatements> statements;
        std::optional<std::string> refusal = refusalOf(conn, projectId, figure, statements);
        read.keep();
        return refusal;
    });
}

bool UnworkedFigureOutOfDate(std::int64_t projectId, ProjectFigure figure) {
    return detail::translateErrors([&] {
        SQLite::Database& conn = Connection();
        Savepoint read(conn, "figure_out_of_date");
        std::optional<CostingStatements> statements;
        const std::optional<Judged> judged = judge(conn, projectId, figure, statements);
        read.keep();
        return judged && outOfDate(judged->standing);
    });
}

std::unordered_map<std::int64_t, std::string> UnsellablePrices(const std::vector<std::int64_t>& projectIds) {
    return detail::translateErrors([&] {
        SQLite::Database& conn = Connection();
        Savepoint read(conn, "unsellable_prices");
        const Unpriced unpriced = detail::unpricedProjects();
        std::unordered_map<std::int64_t, std::string> refusals;
        std::optional<CostingStatements> statements;
        for (const std::int64_t projectId : projectIds) {
            if (!unpriced.contains(projectId) || refusals.contains(projectId)) continue;
            if (std::optional<std::string> refusal =
                    refusalOf(conn, projectId, ProjectFigure::FinalPrice, statements))
                refusals.emplace(projectId, std::move(*refusal));
        }
        read.keep();
        return refusals;
    });
}

std::optional<std::string> UnusableMaterialCost(std::int64_t materialId) {
    return detail::translateErrors([&]() -> std::optional<std::string> {
        const CachedStatement query(detail::statementCache(Connection()),
                                    "SELECT cost_per_unit FROM materials WHERE id = ?");
        query->bind(1, static_cast<int64_t>(materialId));
        if (!query->executeStep() || StoredNumber::usableFigure(query->getColumn(0))) return std::nullopt;
        return CostingCause::materialCostSubject(materialId) + " " +
               StoredNumber::unusable(query->getColumn(0));
    });
}

std::optional<std::string> UnusableToolRate(std::int64_t toolId) {
    return detail::translateErrors([&]() -> std::optional<std::string> {
        const CachedStatement query(
            detail::statementCache(Connection()),
            "SELECT purchase_cost, lifespan_hours, hourly_depreciation FROM tools WHERE id = ?");
        query->bind(1, static_cast<int64_t>(toolId));
        if (!query->executeStep()) return std::nullopt;
        const SQLite::Column purchaseCost = query->getColumn(0);
        const SQLite::Column lifespan = query->getColumn(1);
        if (!StoredNumber::usableFigure(purchaseCost))
            return CostingCause::toolPurchaseCostSubject(toolId) + " " + StoredNumber::unusable(purchaseCost);
        if (!StoredNumber::usableFigure(lifespan))
            return CostingCause::toolLifespanSubject(toolId) + " " + StoredNumber::unusable(lifespan);
        // Finite figures whose quotient overflows.
        const double rate = query->getColumn(2).getDouble();
        if (!std::isfinite(rate))
            return CostingCause::toolRateSubject(toolId) + " " + FigureWords::notFinite(rate);
        return std::nullopt;
    });
}

QString ProjectName(std::int64_t projectId) {
    return detail::translateErrors([&]() -> QString {
        const CachedStatement query(detail::statementCache(Connection()),
                                    "SELECT name FROM projects WHERE id = ?");
        query->bind(1, static_cast<int64_t>(projectId));
        return query->executeStep() ? columnText(*query, 0) : QString();
    });
}

namespace detail {

CostingMarks::Unpriced unpricedProjects() {
    SQLite::Database& conn = Connection();
    // The answer is remembered for the state of the file it was worked out in, and both are read in one
    // transaction, so that another program's commit cannot come between them.
    Savepoint read(conn, "unpriced_projects");
    std::optional<Unpriced> unpriced = CostingMarks::remembered(conn);
    if (!unpriced) {
        unpriced = workOutUnpriced(conn);
        CostingMarks::remember(conn, *unpriced);
    }
    read.keep();
    return std::move(*unpriced);
}

void linkAndPrice(std::int64_t projectId, const LineFactor& factor, double amount,
                  const std::function<void()>& writeLine) {
    SQLite::Database& conn = Connection();
    // A line whose own cost overflows is refused first, whatever else stops the project's costing.
    {
        const CachedStatement query(statementCache(conn), factor.query);
        query->bind(1, static_cast<int64_t>(factor.recordId));
        if (query->executeStep()) {
            const std::optional<double> figure = StoredNumber::usableFigure(query->getColumn(0));
            if (figure && !std::isfinite(amount * *figure)) {
                FigureWords::refuseWouldNotBeFinite(
                    "the line cost of " + factor.record + " in " + projectSubject(projectId),
                    amount * *figure);
            }
        }
    }
    // The line and the figures and mark that follow from it are written together or not at all.
    Savepoint write(conn, "costed_write", Savepoint::Lock::AtBegin);
    CostingStatements statements(conn);
    const std::optional<Outcome> before = evaluate(statements, projectId);
    writeLine();
    const std::optional<Written> written = recalculate(statements, projectId);
    const std::optional<Stop> after = written ? written->outcome.stop : std::nullopt;
    // What already stopped the costing before is not the new line's doing, nor is a markup that holds
    // no number, which may have been there unseen behind a cost the line now mends; anything else is.
    const auto broughtIn = [&](const Stop& stop) {
        const bool markupFault = stop.figure == ProjectFigure::FinalPrice && !stop.cause.empty();
        return !markupFault && !(before && before->stop && *before->stop == stop);
    };
    if (after && broughtIn(*after)) throw InvalidNumberError(linkRefusal(projectId, *after));
    write.keep();
}

}  // namespace detail

}  // namespace QuorrelDB
