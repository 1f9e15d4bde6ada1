#pragma once

// Helpers shared by the data store's source files; not for use outside data/.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace QuorrelDB::detail {

// Text is bound as text, never NULL: an empty QString becomes the empty text.
void bindText(SQLite::Statement& stmt, int index, const QString& text);
// Bytes are bound as a blob, never NULL: empty bytes become the empty blob.
void bindBytes(SQLite::Statement& stmt, int index, const QByteArray& bytes);
QString columnText(const SQLite::Statement& stmt, int index);

// The raw connection, or none.
SQLite::Database* database();

}  // namespace QuorrelDB::detail
