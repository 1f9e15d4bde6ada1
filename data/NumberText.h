#pragma once

#include <QString>

// Every number the program shows or writes into a document as text, formatted in one place so that
// the windows and the PDF, spreadsheet and Word documents all show the same texts. None of these
// depend on the desktop's locale: the decimal separator is always a point and thousands are grouped
// with commas. A value that is not finite has no text; asking for one raises InvalidNumberError.
//
// Reading goes through one parser with two limits: read() for texts the program wrote itself, and
// readTyped() for what the user types.
namespace NumberText {

// The largest size a typed number may have. Every stored figure is at most a product of a few typed
// numbers (quantity times cost, hours times rate, cost times markup), so with this limit none of them
// can leave the range of a double.
inline constexpr double kTypedLimit = 1e12;

// "$#,##0.00": two decimals, thousands grouped, a minus sign before the "$" of a negative amount that
// does not round to zero ("-$1,234.50", "$0.00" for -0.001).
QString money(double amount);

// "0.##": at most two decimals and no trailing zeros ("7.5", "8.26", "12", "-3.1"); a value that
// rounds to zero is "0".
QString percent(double value);

// The shortest text that reads back to exactly the same number, with a point, no exponent, no
// grouping and no rounding ("19.99", "0.0000001", "1500"). Negative zero is "0".
QString plain(double value);

// A number text without regard to locale: blanks at both ends are ignored, blank text is 0, a leading
// "+" and an exponent are taken, and a value too small to represent reads as 0 or a denormal. Text
// that is no number, or whose value is not finite, raises InvalidNumberError. There is no limit on
// size: this reads back texts the program wrote itself, such as a price (a product of typed numbers
// that can reach about 1e34) or a receipt line total.
double read(const QString& text);

// read() for what the user types: a value larger than kTypedLimit in size is refused as well,
// with its own message.
double readTyped(const QString& text);

// Whether readTyped refuses the text as too large: it is a number, but one larger than kTypedLimit in
// size (beyond the range of a double included). Text that is no number is not.
bool exceedsTypedLimit(const QString& text);

// How a refusal quotes what was typed: trimmed and in double quotes, cut after 40 characters with
// "…" so that a pasted page of text still gives a message that fits on the screen.
QString quoted(const QString& text);

}  // namespace NumberText
