#pragma once

// Helpers shared by the data store's source files; not for use outside data/.

#include "data/ColumnText.h"
#include "data/CostingMarks.h"
#include "data/DataErrors.h"
#include "data/StatementCache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

struct sqlite3;

namespace QuorrelDB::detail {

// The business profile of a new workshop: one row, the placeholder name and nothing else. A new file
// gets it, and a Save puts it back where another program deleted it.
inline constexpr const char* kPutBackBusinessProfile =
    "INSERT OR IGNORE INTO business_profile (id, business_name, address, phone, web_address, email, logo_data, "
    "logo_file_name) VALUES (1, 'Your Business Name', '', '', '', '', X'', '')";

// The statements kept for the open connection, which `conn` must be. Raises NoDatabaseError where no
// file is open.
StatementCache& statementCache(SQLite::Database& conn);

// Text is bound as text, never NULL: an empty QString becomes the empty text.
void bindText(SQLite::Statement& stmt, int index, const QString& text);
// Bytes are bound as a blob, never NULL: empty bytes become the empty blob.
void bindBytes(SQLite::Statement& stmt, int index, const QByteArray& bytes);

// The projects whose final price does not stand (SellableFinalPrice refuses it), each with whether
// it is out of date (UnworkedFigureOutOfDate): remembered for the file as it stands, and worked out again,
// in one query for all of them, after any change of it.
CostingMarks::Unpriced unpricedProjects();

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

// Writes a project line with `writeLine` and prices the project with it, together or not at all.
// Refuses with InvalidNumberError, writing nothing, a line the costing could not take: one whose own cost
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
