#include "data/StatementCache.h"

SQLite::Statement& StatementCache::operator[](const std::string& sql) {
    std::unique_ptr<SQLite::Statement>& statement = statements_[sql];
    if (!statement) {
        try {
            statement = std::make_unique<SQLite::Statement>(conn_, sql);
        } catch (...) {
            statements_.erase(sql);
            throw;
        }
    }
    statement->tryReset();  // its last run may have failed; that failure was reported then
    return *statement;
}
