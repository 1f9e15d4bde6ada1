#pragma once

// Helpers shared by the data store's source files; not for use outside data/.

#include "data/ColumnText.h"
#include "data/DataErrors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>

struct sqlite3;

namespace QuorrelDB::detail {

// Text is bound as text, never NULL: an empty QString becomes the empty text.
void bindText(SQLite::Statement& stmt, int index, const QString& text);
// Bytes are bound as a blob, never NULL: empty bytes become the empty blob.
void bindBytes(SQLite::Statement& stmt, int index, const QByteArray& bytes);

// The raw connection, or none.
SQLite::Database* database();

// Forgets which projects' costings could not work out their figures; for a new connection, whose
// projects are all costed afresh as it opens.
void forgetCostingOutcomes();

// The data store's error for what the engine reported, with SQLite's message unchanged, except that
// a write refused because the open file was deleted or moved says so and names the file.
DatabaseError databaseError(const char* sqliteMessage, int extendedCode);
// The same for the last error of a raw connection handle.
DatabaseError databaseError(sqlite3* handle);

// Runs the body of a public operation and raises the engine library's exceptions as DatabaseError.
// Every operation that uses the library runs through here, so none of its types leave data/; errors
// that are already the store's own (DatabaseError, NoDatabaseError, ...) pass through unchanged.
template <class F>
decltype(auto) translateErrors(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const SQLite::Exception& e) {
        const int extended = e.getExtendedErrorCode();
        throw databaseError(e.what(), extended >= 0 ? extended : e.getErrorCode());
    }
}

}  // namespace QuorrelDB::detail
