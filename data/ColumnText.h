#pragma once

// The text of a column of a query's current row as the engine gives it: its own text of a number, and
// NULL as the empty text, with no formatting of ours. Every list cell and every document cell that
// shows a stored value as it is comes through here. For the data store and the exports, which run
// statements of their own; the windows never see the engine's types.

#include "platform/text/Utf8Text.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

#include <sqlite3.h>

#include <cstddef>
#include <string_view>

// The engine's UTF-8, valid until the statement steps on. A raw statement is what the list fillers
// use, a wrapped one what everything else uses; both follow the same rule.
inline std::string_view columnUtf8(sqlite3_stmt* statement, int column) {
    // The text first: it converts a number, and only then is the length that of the text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

inline std::string_view columnUtf8(const SQLite::Column& value) {
    const char* text = value.getText();  // "" for NULL; converts first, as above
    return {text, static_cast<std::size_t>(value.getBytes())};
}

// Every character the engine gives, a U+FEFF at the start of the text included.
inline QString columnText(const SQLite::Column& value) {
    return Utf8Text::decoded(columnUtf8(value));
}

inline QString columnText(const SQLite::Statement& row, int column) {
    return columnText(row.getColumn(column));
}

inline QString columnText(const SQLite::Statement& row, const char* column) {
    return columnText(row.getColumn(column));
}
