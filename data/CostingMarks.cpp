#include "data/CostingMarks.h"

#include "data/DataErrors.h"

#include <sqlite3.h>

#include <cmath>
#include <utility>

namespace QuorrelDB::detail {

namespace {

CostingMarks& openConnectionsMarks() {
    CostingMarks* marks = costingMarks();
    if (marks == nullptr) throw NoDatabaseError();
    return *marks;
}

// Outside a transaction every earlier costing is settled first, so that the marks made from here on
// are the new transaction's alone; the count of pending marks the write starts from.
std::size_t marksBeforeWrite(SQLite::Database& conn, CostingMarks& marks) {
    if (sqlite3_get_autocommit(conn.getHandle()) != 0) marks.settle();
    return marks.pendingCount();
}

}  // namespace

bool CostingStop::operator==(const CostingStop& other) const {
    return figure == other.figure && cause == other.cause && unwritten == other.unwritten &&
           (result == other.result || (std::isnan(result) && std::isnan(other.result)));
}

CostingStop CostingStop::unwrittenFigures() {
    return {ProjectFigure::CalculatedCost, {}, 0.0, true};
}

void CostingMarks::follow(sqlite3* connection) {
    connection_ = connection;
    sqlite3_commit_hook(connection, &onCommit, this);
    sqlite3_rollback_hook(connection, &onRollback, this);
}

int CostingMarks::onCommit(void* marks) {
    auto* self = static_cast<CostingMarks*>(marks);
    self->committing_.insert(self->committing_.end(), self->pending_.begin(), self->pending_.end());
    self->pending_.clear();
    return 0;  // go on with the commit
}

void CostingMarks::onRollback(void* marks) {
    static_cast<CostingMarks*>(marks)->dropUnsettled();
}

bool CostingMarks::inTransaction() const {
    return connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0;
}

void CostingMarks::apply(const Mark& mark) {
    ++version_;
    if (mark.stop) {
        unworked_.insert_or_assign(mark.projectId, *mark.stop);
    } else {
        unworked_.erase(mark.projectId);
    }
}

void CostingMarks::written(std::int64_t projectId, std::optional<CostingStop> stop) {
    Mark mark{projectId, std::move(stop)};
    if (inTransaction()) {
        pending_.push_back(std::move(mark));
        return;
    }
    settle();
    apply(mark);
}

void CostingMarks::settle() {
    if (inTransaction()) return;
    for (const Mark& mark : committing_) apply(mark);
    dropUnsettled();
}

const CostingStop* CostingMarks::unworked(std::int64_t projectId) {
    settle();
    const auto found = unworked_.find(projectId);
    return found == unworked_.end() ? nullptr : &found->second;
}

const std::unordered_map<std::int64_t, CostingStop>& CostingMarks::unworked() {
    settle();
    return unworked_;
}

const std::unordered_set<std::int64_t>* CostingMarks::outOfDateIn(const FileState& state) const {
    return outOfDateState_ == state ? &outOfDate_ : nullptr;
}

void CostingMarks::rememberOutOfDate(const FileState& state, std::unordered_set<std::int64_t> projects) {
    outOfDate_ = std::move(projects);
    outOfDateState_ = state;
}

void CostingMarks::dropPendingFrom(std::size_t count) noexcept {
    if (pending_.size() > count)
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(count), pending_.end());
}

void CostingMarks::dropUnsettled() noexcept {
    pending_.clear();
    committing_.clear();
}

CostedWrite::CostedWrite(SQLite::Database& conn)
    : marks_(openConnectionsMarks()),
      marksBefore_(marksBeforeWrite(conn, marks_)),
      savepoint_(conn, "costed_write") {}

CostedWrite::~CostedWrite() {
    if (released_) return;
    savepoint_.rollBack();
    if (savepoint_.opensTransaction()) {
        // Nothing of this write was committed, even where a commit that was then refused had moved its
        // marks on to committing; and the write began with nothing unsettled.
        marks_.dropUnsettled();
    } else {
        // A rollback to a savepoint is no rollback of the transaction: no hook drops the marks made since.
        marks_.dropPendingFrom(marksBefore_);
    }
}

void CostedWrite::release() {
    savepoint_.keep();
    released_ = true;
    marks_.settle();
}

}  // namespace QuorrelDB::detail
