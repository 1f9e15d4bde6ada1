/*
 * Writes each line of sale as a row of five cell texts and works the receipt's figures out from
 * what those texts read back to. The readers of single cells serve both the running subtotal and
 * read, which gathers the rows first, then takes the tax from the subtotal and the total from the
 * two. No state is kept between calls, and a cell that does not parse ends the whole reading with
 * an exception.
 */
#include "data/Receipt.h"

#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "platform/lists/RecordList.h"

#include <algorithm>
#include <utility>

namespace Receipt {

QStringList rowTexts(std::int64_t projectId, const QString& project, double unitPrice, double units,
                     double lineTotal) {
    // Sized from the last column's index, so that every assignment below finds an existing cell; a
    // column added after the line total must raise this size.
    QStringList cells(kLineTotalColumn + 1);
    cells[kProjectIdColumn] = QString::number(projectId);
    cells[kProjectColumn] = project;
    cells[kUnitPriceColumn] = NumberText::plain(unitPrice);
    cells[kUnitsColumn] = NumberText::plain(units);
    cells[kLineTotalColumn] = NumberText::plain(lineTotal);
    return cells;
}

std::int64_t projectIdAt(const RecordList& rows, int row) {
    return QuorrelDB::IntegerFromText(rows.cellText(row, kProjectIdColumn));
}

double numberAt(const RecordList& rows, int row, int column) {
    return NumberText::read(rows.cellText(row, column));
}

double subtotal(const RecordList& rows) {
    double sum = 0.0;
    // An empty list gives 0.
    for (int row = 0; row < rows.rowCount(); ++row) sum += numberAt(rows, row, kLineTotalColumn);
    return sum;
}

double countedTaxPercent(double typedPercent) {
    // The order of the arguments matters: with 0.0 first, a NaN also comes out as 0, where the
    // reverse order would return the NaN.
    return std::max(0.0, typedPercent);
}

double taxAmount(double subtotal, double taxPercent) {
    return subtotal * (taxPercent / 100.0);
}

double total(double subtotal, double tax) {
    return subtotal + tax;
}

QString taxCaption(double taxPercent) {
    return QString::fromLatin1(kTaxCaption) + QStringLiteral(" (") + NumberText::percent(taxPercent) +
           QStringLiteral("%)");
}

Figures read(const RecordList& rows, double taxPercent) {
    Figures receipt;
    receipt.taxPercent = taxPercent;
    receipt.lines.reserve(static_cast<std::size_t>(std::max(0, rows.rowCount())));
    for (int row = 0; row < rows.rowCount(); ++row) {
        Line line;
        line.projectId = projectIdAt(rows, row);
        line.project = rows.cellText(row, kProjectColumn);
        line.unitPrice = numberAt(rows, row, kUnitPriceColumn);
        line.units = numberAt(rows, row, kUnitsColumn);
        // The line total is taken as the row holds it, unrounded, never worked out again from units
        // and price; only the texts a document shows are rounded.
        line.lineTotal = numberAt(rows, row, kLineTotalColumn);
        receipt.lines.push_back(std::move(line));
    }
    // The very sum the window shows.
    receipt.subtotal = subtotal(rows);
    // The percentage is not clamped here, so a negative one gives a negative tax. At 8.25 a
    // subtotal of 200 gives 16.5 and a total of 216.5.
    receipt.tax = taxAmount(receipt.subtotal, taxPercent);
    receipt.total = total(receipt.subtotal, receipt.tax);
    return receipt;
}

}  // namespace Receipt
