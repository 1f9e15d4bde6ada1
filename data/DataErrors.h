#pragma once

#include "data/StoredValue.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

// A statement the engine refused, or a failed connect or create. The message is SQLite's own, and
// the extended result code says which refusal it was (SQLITE_CONSTRAINT_UNIQUE and the like). The data
// store raises only this type for the engine's errors, so that callers need not know the engine's library.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int extendedCode)
        : std::runtime_error(message), extendedCode_(extendedCode) {}

    int extendedCode() const noexcept { return extendedCode_; }

private:
    int extendedCode_;
};

// A failed file operation, such as deleting the file a new database replaces.
class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by every operation that needs the connection while no database is loaded.
class NoDatabaseError : public std::runtime_error {
public:
    NoDatabaseError() : std::runtime_error("No database is loaded.") {}
};

// Text in a number field that is not a number. Never read as 0.
class InvalidNumberError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A field the user changed that the file has changed too since the window showed it, and what the file
// holds there now: its value, and the engine's text of it, which is what the window shows.
struct FieldConflict {
    std::string column;
    StoredValue held;
    QString heldText;
};

// A Save refused because the user changed fields that the file has changed too since the window
// showed them: writing them would undo the other change unseen. Nothing was written. The message names
// every such field with both values.
class ChangedSinceShownError : public std::runtime_error {
public:
    ChangedSinceShownError(const std::string& message, std::vector<FieldConflict> conflicts)
        : std::runtime_error(message), conflicts_(std::move(conflicts)) {}

    const std::vector<FieldConflict>& conflicts() const noexcept { return conflicts_; }

private:
    std::vector<FieldConflict> conflicts_;
};
