#pragma once

#include <SQLiteCpp/Exception.h>

#include <stdexcept>
#include <string>

// A statement the engine refused, or a failed connect or create; carries SQLite's own message.
using DatabaseError = SQLite::Exception;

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
