#include "data/Savepoint.h"

#include "data/QuorrelDBInternal.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <new>
#include <string>

namespace {

bool inTransaction(SQLite::Database& conn) {
    return sqlite3_get_autocommit(conn.getHandle()) == 0;
}

// Runs a kept statement and resets it, also where it fails. A RELEASE the file refused is left ready to
// be tried again, and while it waits so, it holds the connection's lock on the file: no other program
// could commit until the statement's next run.
void run(SQLite::Statement& statement) {
    struct Reset {
        SQLite::Statement& statement;
        ~Reset() { statement.tryReset(); }
    } reset{statement};
    statement.exec();
}

}  // namespace

// The statements that end the savepoint are prepared before it begins: where memory runs out, a
// statement may not be prepared at all, and one that could not end the savepoint would leave the
// transaction open. Run, each either ends what it should or, where memory runs out while it runs,
// makes the engine roll the whole transaction back.
Savepoint::Savepoint(StatementCache& statements, SQLite::Database& conn, const char* name, Lock lock)
    : conn_(conn),
      name_(name),
      opensTransaction_(!inTransaction(conn)),
      lockedAtBegin_(opensTransaction_ && lock == Lock::AtBegin),
      release_(statements[lockedAtBegin_ ? std::string("COMMIT") : std::string("RELEASE ") + name]),
      undo_(statements[opensTransaction_ ? std::string("ROLLBACK") : std::string("ROLLBACK TO ") + name]) {
    run(statements[lockedAtBegin_ ? std::string("BEGIN IMMEDIATE") : std::string("SAVEPOINT ") + name_]);
}

Savepoint::Savepoint(SQLite::Database& conn, const char* name, Lock lock)
    : Savepoint(QuorrelDB::detail::statementCache(conn), conn, name, lock) {}

Savepoint::~Savepoint() {
    rollBack();
}

void Savepoint::keep() {
    try {
        run(release_);
    } catch (const SQLite::Exception&) {
        rollBack();
        throw;
    }
    ended_ = true;
}

void Savepoint::rollBack() noexcept {
    if (ended_) return;
    ended_ = true;
    try {
        if (opensTransaction_) {
            // An error may have rolled the whole transaction back already (a full disk can).
            if (inTransaction(conn_)) run(undo_);
        } else {
            run(undo_);
            run(release_);
        }
    } catch (const SQLite::Exception&) {
        // ROLLBACK TO fails where the caller's transaction is gone already, the savepoint with it, or
        // where memory ran out as it ran, after which the engine has rolled the transaction back. The
        // error that brought the write here is the one to report.
    } catch (const std::bad_alloc&) {
    }
}
