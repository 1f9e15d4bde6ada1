#pragma once

// A receipt as the receipt window builds it: the rows of its item list, one per line of sale, and the
// arithmetic of its totals. The window's totals and the three receipt documents all work from here, so
// that the figures and the sales-tax caption they show cannot drift apart. Knows nothing of the database.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class RecordList;

namespace Receipt {

// The five cells of a receipt row, in this order. The row is the whole record of a line of sale: the
// three numbers are kept as the shortest text that reads back to the same number (NumberText::plain),
// and every reader works from what it reads back, not from the numbers the row was made of.
inline constexpr int kProjectIdColumn = 0;
inline constexpr int kProjectColumn = 1;
inline constexpr int kUnitPriceColumn = 2;
inline constexpr int kUnitsColumn = 3;
inline constexpr int kLineTotalColumn = 4;

// The cells of a new row, each in its column. The line total is passed in, worked out from the numbers
// themselves, so that the caller can refuse one too large before the row exists.
QStringList rowTexts(std::int64_t projectId, const QString& project, double unitPrice, double units,
                     double lineTotal);

// The project id of a row, as the window wrote it. Raises InvalidNumberError for text that is no
// whole number.
std::int64_t projectIdAt(const RecordList& rows, int row);

// A number cell read back by the reader of the program's own number texts, which has no size limit: a
// line total is a product of typed numbers and may lie beyond theirs. Raises InvalidNumberError for
// text that is no number.
double numberAt(const RecordList& rows, int row, int column);

// The line totals added up, first row first.
double subtotal(const RecordList& rows);
// A typed percentage as the receipt window counts it: a negative one as 0, with no upper bound.
double countedTaxPercent(double typedPercent);
// subtotal × (percent ÷ 100)
double taxAmount(double subtotal, double taxPercent);
double total(double subtotal, double tax);

// The captions of the three totals, in the order they are shown.
inline constexpr char kSubtotalCaption[] = "Subtotal";
inline constexpr char kTaxCaption[] = "Sales Tax";
// "Sales Tax (8.25%)", the percentage as "0.##".
QString taxCaption(double taxPercent);
inline constexpr char kTotalCaption[] = "Total";

// The totals as a refusal names them, in the window and in the documents.
inline constexpr char kSubtotalSubject[] = "the subtotal of the receipt";
inline constexpr char kTaxPercentSubject[] = "the sales tax percent of the receipt";
inline constexpr char kTaxSubject[] = "the sales tax of the receipt";
inline constexpr char kTotalSubject[] = "the total of the receipt";

// A row as the documents show it. The id is no part of a document, but tells which project the line
// sells.
struct Line {
    std::int64_t projectId = 0;
    QString project;
    double unitPrice = 0;
    double units = 0;
    double lineTotal = 0;
};

// A receipt as every document shows it: its lines in the list's order and the three totals.
struct Figures {
    std::vector<Line> lines;
    double taxPercent = 0;
    double subtotal = 0;
    double tax = 0;
    double total = 0;
};

// Every row and the totals at the percentage as it is given: a document shows the percentage it is
// handed. Raises InvalidNumberError, with the reader's message, for an id or a number cell that holds
// no number.
Figures read(const RecordList& rows, double taxPercent);

}  // namespace Receipt
