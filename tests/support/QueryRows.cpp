/*
 * Runs one statement on the shared connection and copies each row into strings of its own, so the
 * result outlives the statement.
 */
#include "tests/support/QueryRows.h"

#include "data/QuorrelDB.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

QList<QStringList> queryRows(const char* sql) {
    SQLite::Statement stmt(QuorrelDB::Connection(), sql);
    QList<QStringList> rows;
    while (stmt.executeStep()) {
        QStringList cells;
        for (int c = 0; c < stmt.getColumnCount(); ++c) {
            const SQLite::Column col = stmt.getColumn(c);
            // With the byte count given, text after an embedded zero byte is kept.
            cells << (col.isNull() ? QStringLiteral("NULL")
                                   : QString::fromUtf8(col.getText(), col.getBytes()));
        }
        rows << cells;
    }
    return rows;
}
