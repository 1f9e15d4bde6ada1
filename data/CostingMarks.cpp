#include "data/CostingMarks.h"

#include "data/QuorrelDBInternal.h"
#include "data/Savepoint.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace QuorrelDB::detail::CostingMarks {

namespace {

// The file's state an answer is remembered for: PRAGMA data_version moves on with every commit of
// another connection, the schema version with every change of the tables' definitions, and the count
// of rows this connection has changed with each change of its own, the marks' and a rollback's included
// (the count never goes back). Read inside a transaction, they are those of the file as it sees it.
std::int64_t pragmaValue(SQLite::Database& conn, const char* pragma) {
    const CachedStatement value(statementCache(conn), pragma);
    value->executeStep();
    return value->getColumn(0).getInt64();
}

std::int64_t dataVersion(SQLite::Database& conn) {
    return pragmaValue(conn, "PRAGMA main.data_version");
}

std::int64_t schemaVersion(SQLite::Database& conn) {
    return pragmaValue(conn, "PRAGMA main.schema_version");
}

std::int64_t changes(SQLite::Database& conn) {
    return sqlite3_total_changes64(conn.getHandle());
}

}  // namespace

void createTables(SQLite::Database& conn) {
    conn.exec("ATTACH DATABASE ':memory:' AS costing");
    // The figures are kept as the row held them, of whatever type: no affinity converts them.
    conn.exec(
        "CREATE TABLE costing.marks (project_id INTEGER PRIMARY KEY, figure INTEGER NOT NULL, unwritten "
        "INTEGER NOT NULL, cost, price)");
    conn.exec(
        "CREATE TABLE costing.remembered_unpriced (project_id INTEGER PRIMARY KEY, out_of_date INTEGER NOT "
        "NULL)");
    conn.exec(
        "CREATE TABLE costing.remembered_state (id INTEGER PRIMARY KEY CHECK (id = 1), data_version INTEGER "
        "NOT NULL, schema_version INTEGER NOT NULL, changes INTEGER NOT NULL)");
}

std::optional<Mark> markAt(const SQLite::Statement& row, int first) {
    if (!markedAt(row, first) || row.getColumn(first + 2).getInt() == 0) return std::nullopt;
    const auto figure =
        row.getColumn(first).getInt() == 0 ? ProjectFigure::CalculatedCost : ProjectFigure::FinalPrice;
    return Mark{figure, row.getColumn(first + 1).getInt() != 0};
}

bool markedAt(const SQLite::Statement& row, int first) {
    return !row.getColumn(first).isNull();
}

Writer::Writer(StatementCache& statements)
    : set_(statements["INSERT OR REPLACE INTO costing.marks (project_id, figure, unwritten, cost, price) "
                      "SELECT id, ?2, ?3, calculated_cost, final_price FROM main.projects WHERE id = ?1"]),
      clear_(statements["DELETE FROM costing.marks WHERE project_id = ?"]) {}

Writer::~Writer() {
    set_.tryReset();
    clear_.tryReset();
}

void Writer::write(std::int64_t projectId, const std::optional<Mark>& mark) {
    SQLite::Statement& statement = mark ? set_ : clear_;
    statement.reset();
    statement.bind(1, static_cast<int64_t>(projectId));
    if (mark) {
        statement.bind(2, mark->figure == ProjectFigure::CalculatedCost ? 0 : 1);
        statement.bind(3, mark->unwritten ? 1 : 0);
    }
    statement.exec();
}

std::optional<Unpriced> remembered(SQLite::Database& conn) {
    StatementCache& statements = statementCache(conn);
    {
        const CachedStatement state(
            statements, "SELECT data_version, schema_version, changes FROM costing.remembered_state");
        if (!state->executeStep() || state->getColumn(0).getInt64() != dataVersion(conn) ||
            state->getColumn(1).getInt64() != schemaVersion(conn) ||
            state->getColumn(2).getInt64() != changes(conn)) {
            return std::nullopt;
        }
    }
    Unpriced unpriced;
    const CachedStatement rows(statements, "SELECT project_id, out_of_date FROM costing.remembered_unpriced");
    while (rows->executeStep())
        unpriced.emplace(rows->getColumn(0).getInt64(), rows->getColumn(1).getInt() != 0);
    return unpriced;
}

void remember(SQLite::Database& conn, const Unpriced& unpriced) {
    const bool inCallersTransaction = sqlite3_get_autocommit(conn.getHandle()) == 0;
    try {
        Savepoint remembering(conn, "remember_unpriced");
        StatementCache& statements = statementCache(conn);
        statements["DELETE FROM costing.remembered_unpriced"].exec();
        const CachedStatement insert(
            statements, "INSERT INTO costing.remembered_unpriced (project_id, out_of_date) VALUES (?, ?)");
        for (const auto& [projectId, outOfDate] : unpriced) {
            insert->reset();
            insert->bind(1, static_cast<int64_t>(projectId));
            insert->bind(2, outOfDate ? 1 : 0);
            insert->exec();
        }
        // Remembered for the count of changes as it stands once this row is written too, the one change
        // left.
        const CachedStatement state(
            statements,
            "INSERT OR REPLACE INTO costing.remembered_state (id, data_version, schema_version, changes) "
            "VALUES (1, ?, ?, ?)");
        state->bind(1, static_cast<int64_t>(dataVersion(conn)));
        state->bind(2, static_cast<int64_t>(schemaVersion(conn)));
        state->bind(3, static_cast<int64_t>(changes(conn) + 1));
        state->exec();
        remembering.keep();
    } catch (const SQLite::Exception&) {
        // Rolled back to where it began: the answer is worked out again next time. But where memory ran
        // out as a write ran, the engine has rolled the caller's whole transaction back, and what the
        // caller did in it is gone: that is the caller's error too.
        if (inCallersTransaction && sqlite3_get_autocommit(conn.getHandle()) != 0) throw;
    }
}

}  // namespace QuorrelDB::detail::CostingMarks
