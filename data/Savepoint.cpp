#include "data/Savepoint.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <string>

namespace {

bool inTransaction(SQLite::Database& conn) {
    return sqlite3_get_autocommit(conn.getHandle()) == 0;
}

}  // namespace

Savepoint::Savepoint(SQLite::Database& conn, const char* name)
    : conn_(conn), name_(name), opensTransaction_(!inTransaction(conn)) {
    conn_.exec(std::string("SAVEPOINT ") + name_);
}

Savepoint::~Savepoint() {
    rollBack();
}

void Savepoint::keep() {
    try {
        conn_.exec(std::string("RELEASE ") + name_);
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
            if (inTransaction(conn_)) conn_.exec("ROLLBACK");
        } else {
            conn_.exec(std::string("ROLLBACK TO ") + name_);
            conn_.exec(std::string("RELEASE ") + name_);
        }
    } catch (const SQLite::Exception&) {
        // ROLLBACK TO fails only where the caller's transaction is gone already, and the savepoint
        // with it. The error that brought the write here is the one to report.
    }
}
