#pragma once

// Which projects' figures the last costing written could not work out, kept in step with the file: a
// mark changes only once the figures it stands for are committed.
//
// A mark is made as a costing's figures are written (written()), and is
//   pending     while the transaction it was written in is open;
//   committing  once the engine's commit hook has run for that transaction, whose commit may still be
//               refused (a busy file, a failed sync);
//   settled     once the connection is back in autocommit after that commit: it is then the project's
//               entry in unworked(), or the removal of it.
// The commit hook moves pending marks on to committing; the rollback hook drops pending and committing
// alike; settle(), run before every read of the marks and before a write that opens a transaction,
// settles what is committing and drops whatever is still pending, which was never written. Outside a
// transaction a mark is settled as it is made. A savepoint rolled back to inside a caller's transaction
// drops the marks made since it began (CostedWrite), as no hook runs for it.
//
// The marks belong to one connection and live as long as it does: the engine runs the rollback hook
// until the connection is closed, on a transaction still open at its close too.
//
// Beside them is what the last out-of-date pass found (which unworked projects would be worked out from
// what is stored now), with the state of the file it found it in: while the file is in that state, the
// answer holds. Working it out reads every line of every unworked project; a workshop where another
// program broke a common material can have thousands, and the receipt window asks at every opening.

#include "data/CostingCause.h"
#include "data/QuorrelDB.h"
#include "data/Savepoint.h"

#include <SQLiteCpp/Database.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace QuorrelDB::detail {

// Why a project's figures were not worked out.
struct CostingStop {
    ProjectFigure figure;       // the first figure not worked out; a price needs a cost
    CostingCause::Cause cause;  // empty when the figure itself overflowed
    double result;              // that figure as it came out, for an empty cause
    // The figures were worked out, but their write changed no row (another program's trigger can
    // ignore it): the file holds other figures.
    bool unwritten = false;

    bool operator==(const CostingStop& other) const;
    // The mark of figures that were worked out and not written.
    static CostingStop unwrittenFigures();
};

// Where the file stands: a change committed by another connection, one of this connection's own, or a
// change of the marks each move it on.
struct FileState {
    std::int64_t dataVersion;  // PRAGMA data_version: moves on with another connection's commits
    std::int64_t changes;      // rows this connection has changed since it opened
    std::uint64_t marks;       // changes of the settled marks
    bool operator==(const FileState&) const = default;
};

class CostingMarks {
public:
    CostingMarks() = default;
    CostingMarks(const CostingMarks&) = delete;  // the hooks hold its address
    CostingMarks& operator=(const CostingMarks&) = delete;

    // Learns of the connection's commits and rollbacks from now on.
    void follow(sqlite3* connection);
    // A costing of the project wrote its figures: `stop` where it could not work them out.
    void written(std::int64_t projectId, std::optional<CostingStop> stop);
    // The mark of a project whose figures the last costing written could not work out; none where it
    // could, or where the project was not costed since the file was opened.
    const CostingStop* unworked(std::int64_t projectId);
    // Every such mark, by project.
    const std::unordered_map<std::int64_t, CostingStop>& unworked();

    // How many times the settled marks have changed.
    std::uint64_t version() const noexcept { return version_; }

    // The out-of-date pass's answer for the file in `state`; none where it was not worked out in it.
    const std::unordered_set<std::int64_t>* outOfDateIn(const FileState& state) const;
    void rememberOutOfDate(const FileState& state, std::unordered_set<std::int64_t> projects);

    // See the top of this file.
    void settle();
    std::size_t pendingCount() const noexcept { return pending_.size(); }
    void dropPendingFrom(std::size_t count) noexcept;
    void dropUnsettled() noexcept;

private:
    struct Mark {
        std::int64_t projectId;
        std::optional<CostingStop> stop;
    };
    static int onCommit(void* marks);
    static void onRollback(void* marks);
    bool inTransaction() const;
    void apply(const Mark& mark);

    sqlite3* connection_ = nullptr;
    std::unordered_map<std::int64_t, CostingStop> unworked_;
    std::vector<Mark> pending_;
    std::vector<Mark> committing_;
    std::uint64_t version_ = 0;
    std::optional<FileState> outOfDateState_;
    std::unordered_set<std::int64_t> outOfDate_;
};

// The marks of the open connection; none without one.
CostingMarks* costingMarks();

// A change of a project or its lines and the costing that follows it, written together or not at all
// (Savepoint). Left unreleased, it rolls back, and the costing's marks made inside it go with it.
class CostedWrite {
public:
    explicit CostedWrite(SQLite::Database& conn);
    ~CostedWrite();
    CostedWrite(const CostedWrite&) = delete;
    CostedWrite& operator=(const CostedWrite&) = delete;
    // Keeps what was written; raises the engine's error where that fails, and then keeps nothing.
    void release();

private:
    CostingMarks& marks_;
    std::size_t marksBefore_;
    Savepoint savepoint_;
    bool released_ = false;
};

}  // namespace QuorrelDB::detail
