#pragma once

// What this connection's costings found of the figures they wrote (the marks), and what the Project
// menu last found of every project's price (the remembered answer), in tables of an in-memory database
// that the connection attaches as "costing".
//
// A project whose figures the costing cannot work out is stored at cost and price 0, so that the file
// still opens; the mark tells that 0 from a price. The marks stand for what the file holds, so they are
// written in the same transaction as the figures and go wherever that transaction goes: a commit keeps
// them, a rollback (whole, or to a savepoint, or of a statement refused in autocommit) takes them back
// with the figures, and a commit the file refuses keeps them pending with the rest of the transaction.
// Nothing of ours has to follow the engine's commits and rollbacks.
//
// Why an attached database in memory rather than TEMP tables: TEMP tables go where the connection's
// temporary storage goes. Kept in a file of the temporary folder, their part of a commit could fail
// (a full folder) after the database's own part had committed, in WAL mode, and the marks would no
// longer say what the file holds; but moving all of the connection's temporary storage into memory
// (PRAGMA temp_store) moves its sorts and statement journals there too, which the program's exports
// need room for when memory is short. The engine's commit of a database in memory cannot fail once
// the file's has begun, and a mark that cannot be written for want of memory fails the save that
// writes it, like any other write.

#include "data/QuorrelDB.h"
#include "data/StatementCache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace QuorrelDB::detail::CostingMarks {

// What the last costing this connection wrote of a project found, where its figures are no price.
struct Mark {
    ProjectFigure figure;  // the first figure not worked out; a price needs a cost
    // The figures were worked out, but after their write the row held others (another program's
    // trigger can ignore or undo the write).
    bool unwritten = false;

    bool operator==(const Mark&) const = default;

    // Whether the figure is one the mark stands against: a cost that was worked out stays so while
    // the price stops.
    bool covers(ProjectFigure f) const {
        return !(figure == ProjectFigure::FinalPrice && f == ProjectFigure::CalculatedCost);
    }
};

// Makes the connection's tables; once per connection, before anything is costed.
void createTables(SQLite::Database& conn);

// The marks table as the costing's queries name it, for a join with the projects ("p"), and the
// columns a joined row's mark is read from (markAt). A mark counts only while the row holds the very
// figures it was written with: another instance of the program on the same file, or another program,
// may write figures of its own over them, and then what this connection's costing found of the figures
// it wrote says nothing of those.
inline constexpr char kMarksJoin[] = " LEFT JOIN costing.marks m ON m.project_id = p.id";
// The comparison is left out for the rows without a mark, nearly all of them, which the costing at open
// reads one by one.
inline constexpr char kMarkColumns[] =
    "m.figure, m.unwritten, CASE WHEN m.project_id IS NULL THEN 0 ELSE m.cost IS p.calculated_cost AND "
    "typeof(m.cost) = typeof(p.calculated_cost) AND m.price IS p.final_price AND typeof(m.price) = "
    "typeof(p.final_price) END";
// The mark of a joined row, from kMarkColumns at `first` and after it: nothing where the row has none,
// or where it no longer holds the figures the mark was written with.
std::optional<Mark> markAt(const SQLite::Statement& row, int first);
// Whether the joined row has a mark of this connection at all, one that counts or not.
bool markedAt(const SQLite::Statement& row, int first);

// Writes the marks of one costing after another with the same two statements, kept for the connection.
class Writer {
public:
    explicit Writer(StatementCache& statements);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // The project's mark from now on: `mark`, written with the figures the row holds now, or none.
    void write(std::int64_t projectId, const std::optional<Mark>& mark);

private:
    SQLite::Statement& set_;
    SQLite::Statement& clear_;
};

// The projects whose final price is no price to sell at, each with whether it is out of date (it would
// be worked out from what is stored now, and saving the project prices it).
using Unpriced = std::unordered_map<std::int64_t, bool>;

// The answer remembered for the file as it stands now, read inside the caller's transaction: nothing
// where the file, or this connection's own changes of it, have moved on since it was remembered.
// Working it out reads every line of every unpriced project, and a workshop where another program broke
// a common material can have thousands of them.
std::optional<Unpriced> remembered(SQLite::Database& conn);
// Remembers the answer for the file as it stands, inside the transaction it was worked out in.
// Remembering it only saves time: where the connection cannot write it (no memory left), it is not
// remembered and the next read works it out again.
void remember(SQLite::Database& conn, const Unpriced& unpriced);

}  // namespace QuorrelDB::detail::CostingMarks
