#pragma once

// A write kept whole or not at all, on its own or inside a caller's transaction, that leaves the
// connection as it found it whenever it is not kept.
//
// Outside a transaction the savepoint is the transaction, and its release is the commit. Another
// program reading the file makes that commit SQLITE_BUSY, and the engine then keeps the transaction
// open: were it left so, every later write of the connection would join it and be lost when the file
// is closed. So a savepoint that opened the transaction is ended with ROLLBACK, which no reader can
// refuse; inside a caller's transaction it is rolled back to and released, and the caller's
// transaction stays the caller's.

#include "data/StatementCache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

class Savepoint {
public:
    // `name` is the savepoint's name in SQL: one of the program's own identifiers. Its statements are
    // kept with the open connection, which `conn` is.
    Savepoint(SQLite::Database& conn, const char* name);
    // Rolls back what was not kept.
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Keeps what was written: releases the savepoint, which commits it where it opened the
    // transaction. Where the release is refused, everything since the savepoint is rolled back before
    // the engine's error goes on.
    void keep();
    // Undoes everything since the savepoint and ends it; nothing where it was kept or rolled back.
    void rollBack() noexcept;
    // Whether the savepoint opened the transaction: its release is a commit.
    bool opensTransaction() const noexcept { return opensTransaction_; }

private:
    Savepoint(StatementCache& statements, SQLite::Database& conn, const char* name);

    SQLite::Database& conn_;
    const char* name_;
    bool opensTransaction_;
    SQLite::Statement& release_;
    SQLite::Statement& undo_;  // ROLLBACK, or ROLLBACK TO inside a caller's transaction
    bool ended_ = false;
};
