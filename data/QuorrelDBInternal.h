#pragma once

// Helpers shared by the data store's source files; not for use outside data/.

#include "data/ColumnText.h"
#include "data/DataErrors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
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

// The raw connection, or none.
SQLite::Database* database();

// Forgets which projects' costings could not work out their figures; for a new connection, whose
// projects are all costed afresh as it opens.
void forgetCostingOutcomes();
// The projects whose final price the last costing written could not work out, but which would be
// worked out from what is stored now (UnworkedFigureOutOfDate), with one set of the costing's queries.
std::unordered_set<std::int64_t> projectsPricedOutOfDate();
// Lets the costing learn of the connection's commits and rollbacks, so that what it marks of a
// project's figures changes only once the figures are written for good.
void followCostingCommits(SQLite::Database& conn);

// A change of a project or its lines and the costing that follows it, written together or not at all:
// a savepoint, on its own or inside a caller's transaction. Left unreleased, it rolls back, and the
// costing's marks of the figures written inside it go with it.
class CostedWrite {
public:
    explicit CostedWrite(SQLite::Database& conn);
    ~CostedWrite();
    CostedWrite(const CostedWrite&) = delete;
    CostedWrite& operator=(const CostedWrite&) = delete;
    // Keeps what was written; raises the engine's error where that fails, and then keeps nothing.
    void release();

private:
    SQLite::Database& conn_;
    bool outermost_;  // the savepoint is the transaction: its release is the commit
    std::size_t marksBefore_;
    bool released_ = false;
};

// The figure a line's amount is multiplied by: `query` reads it for `recordId` (a text where no
// figure can be had), and `record` names the record in a refusal ("material 12").
struct LineFactor {
    const char* query;
    std::int64_t recordId;
    std::string record;
};

// Writes a project line with `writeLine` and prices the project with it, as one CostedWrite. Refuses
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
