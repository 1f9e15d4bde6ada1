#pragma once

// What a number column holds as the engine stored it. A column declared REAL or INTEGER keeps a text
// that reads as a number as that number, but any other text (another program's "12,5" or "abc") stays
// a text, and a blob stays a blob. Asked for a number, the engine reads such a value as the number at
// its start ("12,5" as 12, "abc" as 0), so no figure is taken from a value before it is known to be a
// number: not by the costing, nor by a stock deduction, nor by any document.
//
// NULL is no value rather than a wrong one. The costing adds nothing for it (a tool of no lifespan has
// no hourly depreciation) and reads a project's own NULL field, which only a table of an older schema
// can hold, as 0. A PDF or Word document shows it as the database's text of it, blank, but as $0.00
// where it shows an amount of money (an invoice's unit cost, rate or line cost); a workbook writes it
// as 0. The program has always done so, and files rely on it.

#include "data/FigureWords.h"

#include <SQLiteCpp/Column.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace StoredNumber {

// Whether the value is a text or a blob: something that is not a number at all. NULL is not.
bool holdsNoNumber(const SQLite::Column& value);
// The same in SQL, of any of the columns: "(typeof(a) IN ('text', 'blob') OR ...)".
std::string holdsNoNumberSql(std::initializer_list<const char*> columns);

// The value as the costing takes it: an integer or a finite real, NULL as 0. Nothing for a text, a
// blob or an infinity, which no costing can use.
std::optional<double> usableFigure(const SQLite::Column& value);

// How a refusal words a value that holds no number: is not a number ("12,5")., the text quoted as a
// typed number is (cut after 40 characters); a blob by its size.
std::string notANumber(const SQLite::Column& value);

// How a refusal words a value that usableFigure does not take: notANumber for a text or a blob,
// FigureWords::notFinite for an infinity.
std::string unusable(const SQLite::Column& value);

}  // namespace StoredNumber
