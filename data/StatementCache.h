#pragma once

// Statements a connection runs again and again, each prepared the first time it is asked for and kept
// for as long as the connection: the savepoints that make every save, and every project's costing in
// the pass at open, whole or nothing, would otherwise have the engine parse the same few words for each
// of ten thousand projects.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <string>
#include <unordered_map>

class StatementCache {
public:
    explicit StatementCache(SQLite::Database& conn) : conn_(conn) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement for `sql`, reset from its last run. Raises the engine's error where it cannot be
    // prepared (memory running out): a statement is prepared before the step that needs it is begun.
    SQLite::Statement& operator[](const std::string& sql);

private:
    SQLite::Database& conn_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};

// A kept statement for one use: reset when the use ends, however it ends, so that a statement left on
// a row between calls holds no read of the file, which would keep another program from committing.
class CachedStatement {
public:
    CachedStatement(StatementCache& cache, const std::string& sql) : statement_(cache[sql]) {}
    ~CachedStatement() { statement_.tryReset(); }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    SQLite::Statement& operator*() const { return statement_; }
    SQLite::Statement* operator->() const { return &statement_; }

private:
    SQLite::Statement& statement_;
};
