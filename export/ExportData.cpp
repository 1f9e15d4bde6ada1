#include "export/ExportData.h"

#include "data/ColumnText.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/Receipt.h"

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <iterator>

namespace ExportData {

namespace {

SQLite::Statement boundToProject(const char* query, std::int64_t projectId) {
    SQLite::Statement statement(QuorrelDB::Connection(), query);
    statement.bind(1, static_cast<int64_t>(projectId));
    return statement;
}

QString cellText(const SQLite::Statement& row, int index, const DocumentColumn& column,
                 const RowRecord& record) {
    const SQLite::Column value = row.getColumn(index);
    if (column.kind != ColumnKind::Money) return columnText(value);
    const double amount = value.getDouble();
    if (!std::isfinite(amount)) refuseNonFinite(valueSubject(column, row, record), amount);
    return NumberText::money(amount);
}

// The money text of one of a receipt's totals, or the refusal of one that is not finite.
QString totalText(double value, const char* subject) {
    if (!std::isfinite(value)) refuseNonFinite(subject, value);
    return NumberText::money(value);
}

}  // namespace

void refuseNonFinite(const std::string& subject, double value) {
    // std::to_string, as the spreadsheet writer words it: "inf", "-inf", "nan".
    throw UnwritableValueError(subject, "is not a finite number (" + std::to_string(value) + ").");
}

std::string valueSubject(const DocumentColumn& column, const SQLite::Statement& row,
                         const RowRecord& record) {
    std::string subject = std::string("the ") + column.field + " of " + record.noun + " " +
                          columnText(row, record.idColumn).toStdString();
    if (record.projectId) subject += " in project " + std::to_string(*record.projectId);
    return subject;
}

std::string receiptLineSubject(std::size_t column, std::size_t position) {
    return std::string("the ") + kReceiptLineFields.at(column) + " on line " + std::to_string(position + 1) +
           " of the receipt";
}

SQLite::Statement invoiceProject(std::int64_t projectId) {
    return boundToProject(kInvoiceProjectQuery, projectId);
}

SQLite::Statement invoiceMaterialLines(std::int64_t projectId) {
    return boundToProject(kMaterialLinesQuery, projectId);
}

SQLite::Statement invoiceToolLines(std::int64_t projectId) {
    return boundToProject(kToolLinesQuery, projectId);
}

QStringList headingsOf(std::span<const DocumentColumn> columns) {
    QStringList headings;
    headings.reserve(static_cast<qsizetype>(columns.size()));
    for (const DocumentColumn& column : columns) headings.append(QString::fromLatin1(column.heading));
    return headings;
}

QStringList headingsOf(std::span<const char* const> headings) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(headings.size()));
    for (const char* heading : headings) texts.append(QString::fromLatin1(heading));
    return texts;
}

std::vector<int> columnIndexes(const SQLite::Statement& rows, std::span<const DocumentColumn> columns) {
    std::vector<int> indexes;
    indexes.reserve(columns.size());
    for (const DocumentColumn& column : columns) indexes.push_back(rows.getColumnIndex(column.name));
    return indexes;
}

QString fieldText(const SQLite::Statement& row, const DocumentColumn& column, const RowRecord& record) {
    return cellText(row, row.getColumnIndex(column.name), column, record);
}

QStringList cellTexts(const SQLite::Statement& row, std::span<const DocumentColumn> columns,
                      std::span<const int> indexes, const RowRecord& record) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        texts.append(cellText(row, indexes[i], columns[i], record));
    }
    return texts;
}

QStringList invoiceFieldTexts(const SQLite::Statement& project) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(kInvoiceFields.size()));
    for (const DocumentColumn& field : kInvoiceFields) {
        lines.append(QString::fromLatin1(field.heading) + QStringLiteral(": ") +
                     fieldText(project, field, kProjectRecord));
    }
    return lines;
}

QStringList receiptLineTexts(const Receipt::Line& line, std::size_t position) {
    // In the order of kReceiptLineFields, after the project name.
    const double figures[] = {line.unitPrice, line.units, line.lineTotal};
    for (std::size_t i = 0; i < std::size(figures); ++i) {
        if (!std::isfinite(figures[i])) refuseNonFinite(receiptLineSubject(i + 1, position), figures[i]);
    }
    return {line.project, NumberText::money(line.unitPrice), NumberText::plain(line.units),
            NumberText::money(line.lineTotal)};
}

std::array<QStringList, 3> receiptTotalTexts(const Receipt::Figures& receipt) {
    return {
        QStringList{QString::fromLatin1(Receipt::kSubtotalCaption),
                    totalText(receipt.subtotal, kSubtotalSubject)},
        QStringList{receiptTaxCaption(receipt), totalText(receipt.tax, kTaxSubject)},
        QStringList{QString::fromLatin1(Receipt::kTotalCaption), totalText(receipt.total, kTotalSubject)}};
}

QString receiptTaxCaption(const Receipt::Figures& receipt) {
    if (!std::isfinite(receipt.taxPercent)) refuseNonFinite(kTaxPercentSubject, receipt.taxPercent);
    return Receipt::taxCaption(receipt.taxPercent);
}

}  // namespace ExportData
