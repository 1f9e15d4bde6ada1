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
//
// A savepoint that reads before it writes and opens the transaction takes the file's write lock at its
// begin (BEGIN IMMEDIATE): a transaction that holds a read and then asks for the write lock is refused
// at once, without the wait for another program's lock, because waiting could deadlock with another
// writer, and in WAL mode it is refused whenever another program committed since its read.

#include "data/StatementCache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

class Savepoint {
public:
    // When the savepoint that opens the transaction takes the file's write lock.
    enum class Lock {
        AtFirstWrite,  // reads, and writes that write before they read
        AtBegin,       // writes that read first
    };

    // `name` is the savepoint's name in SQL: one of the program's own identifiers. Its statements are
    // kept with the open connection, which `conn` is.
    Savepoint(SQLite::Database& conn, const char* name, Lock lock = Lock::AtFirstWrite);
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
    Savepoint(StatementCache& statements, SQLite::Database& conn, const char* name, Lock lock);

    SQLite::Database& conn_;
    const char* name_;
    bool opensTransaction_;
    bool lockedAtBegin_;
    SQLite::Statement& release_;  // RELEASE, or COMMIT after BEGIN IMMEDIATE
    SQLite::Statement& undo_;     // ROLLBACK, or ROLLBACK TO inside a caller's transaction
    bool ended_ = false;
};
