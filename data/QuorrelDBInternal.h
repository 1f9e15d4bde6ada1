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
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

struct sqlite3;

namespace QuorrelDB::detail {

// Text is bound as text, never NULL: an empty QString becomes the empty text.
void bindText(SQLite::Statement& stmt, int index, const QString& text);
// Bytes are bound as a blob, never NULL: empty bytes become the empty blob.
void bindBytes(SQLite::Statement& stmt, int index, const QByteArray& bytes);

// The projects whose final price the last costing written could not work out, but which would be
// worked out from what is stored now (UnworkedFigureOutOfDate), with one set of the costing's queries.
std::unordered_set<std::int64_t> projectsPricedOutOfDate();

// In SQL, a tool's hourly depreciation, or the text 'not a number' where it would be worked out from a
// purchase cost or lifespan that holds no number, which the engine would read as the number it starts
// with. `tool` is the tools table as the query names it ("t.", or empty).
std::string toolRateSql(const char* tool);

// The figure a line's amount is multiplied by: `query` reads it for `recordId` (a text where no
// figure can be had), and `record` names the record in a refusal ("material 12").
struct LineFactor {
    const char* query;
    std::int64_t recordId;
    std::string record;
};

// Writes a project line with `writeLine` and prices the project with it, as one CostedWrite
// (CostingMarks.h). Refuses
// with InvalidNumberError, writing nothing, a line the costing could not take: one whose own cost
// (amount times factor) is not a finite number, or after which the project's figures are stopped by
// something that did not stop them before, named by field and record.
void linkAndPrice(std::int64_t projectId, const LineFactor& factor, double amount,
                  const std::function<void()>& writeLine);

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
