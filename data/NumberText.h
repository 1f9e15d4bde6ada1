#pragma once

#include <QString>

// Every number the program shows or writes into a document as text, formatted in one place so that
// the windows and the PDF, spreadsheet and Word documents all show the same texts. None of these
// depend on the desktop's locale: the decimal separator is always a point and thousands are grouped
// with commas. A value that is not finite has no text; asking for one raises InvalidNumberError.
namespace NumberText {

// "$#,##0.00": two decimals, thousands grouped, a minus sign before the "$" of a negative amount that
// does not round to zero ("-$1,234.50", "$0.00" for -0.001).
QString money(double amount);

// "0.##": at most two decimals and no trailing zeros ("7.5", "8.26", "12", "-3.1"); a value that
// rounds to zero is "0".
QString percent(double value);

// The shortest text that reads back to exactly the same number, with a point, no exponent, no
// grouping and no rounding ("19.99", "0.0000001", "1500"). Negative zero is "0".
QString plain(double value);

}  // namespace NumberText
