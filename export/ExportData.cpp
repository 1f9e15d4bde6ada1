/*
 * Turns database rows and receipt figures into the texts a document shows, and stops with an
 * UnwritableValueError at the first value it must refuse. A table cell goes through cellText,
 * which calls refuseUnusable before it formats anything; that looks at the value itself, then at
 * the columns it is worked out from, then at the project's costing. A receipt goes through
 * readReceipt, which checks its lines against the database, before its texts are made. The column
 * descriptions passed in decide which checks apply. A statement must stand on a row before its
 * cells are asked for.
 */
#include "export/ExportData.h"

#include "data/ColumnText.h"
#include "data/IdList.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/Receipt.h"
#include "data/StoredNumber.h"

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ExportData {

namespace {

// The projects of a receipt's lines that are gone, asked of the database in one statement: a
// statement for each line would make the engine take and drop its lock on the file, and look for a
// journal, once a line, which at thousands of lines takes longer than writing the document.
std::unordered_set<std::int64_t> goneProjects(const std::vector<std::int64_t>& projectIds) {
    // The left join keeps an id that has no project, with p.id NULL, and the WHERE leaves just
    // those. Asked for 3, 7 and 9 when 7 has been deleted, the query gives 7.
    SQLite::Statement query(QuorrelDB::Connection(), std::string("SELECT j.value FROM ") + IdList::kRows +
                                                         " j LEFT JOIN projects p ON p.id = j.value "
                                                         "WHERE p.id IS NULL");
    query.bind(1, IdList::json(projectIds));
    std::unordered_set<std::int64_t> gone;
    while (query.executeStep()) gone.insert(query.getColumn(0).getInt64());
    return gone;
}

// Each project a receipt sells, once.
std::vector<std::int64_t> projectsOf(const std::vector<Receipt::Line>& lines) {
    // The set tells whether an id was met before, while the vector keeps the order of first
    // meeting: lines for projects 4, 9 and 4 give 4, 9.
    std::unordered_set<std::int64_t> seen;
    std::vector<std::int64_t> projects;
    for (const Receipt::Line& line : lines) {
        if (seen.insert(line.projectId).second) projects.push_back(line.projectId);
    }
    return projects;
}

// Refuses the line at `position` (from 0) when its project is gone or its price does not stand,
// naming what stopped the costing.
void requireProject(const Receipt::Line& line, std::size_t position,
                    const std::unordered_set<std::int64_t>& gone,
                    const std::unordered_map<std::int64_t, std::string>& unsellable) {
    const std::string project = "project " + std::to_string(line.projectId);
    const std::string onLine = " on line " + std::to_string(position + 1) + " of the receipt";
    // Tested before the price, so a line whose project is gone is reported as that, whatever the
    // map says of its price.
    if (gone.contains(line.projectId)) throw UnwritableValueError(project + onLine, "no longer exists.");
    const auto refused = unsellable.find(line.projectId);
    // A project that is not in the map has a price that stands; one that is there brings the
    // predicate of its own refusal.
    if (refused != unsellable.end())
        throw UnwritableValueError("the final price of " + project + onLine, refused->second);
}

// Fits only a query whose first parameter is the project's id, as it is in the three invoice
// queries.
SQLite::Statement boundToProject(const char* query, std::int64_t projectId) {
    SQLite::Statement statement(QuorrelDB::Connection(), query);
    statement.bind(1, static_cast<int64_t>(projectId));
    return statement;
}

QString cellText(const SQLite::Statement& row, int index, const DocumentColumn& column,
                 const RowRecord& record) {
    // Must come before the value is read as a number: SQLite makes 12 of the text "12abc" and 0 of
    // "abc" without an error, and the document would show that as an amount.
    refuseUnusable(row, index, column, record);
    const SQLite::Column value = row.getColumn(index);
    // A figure leaves here as the database's own text, like a text column, so an infinite one is
    // not refused; only money goes on to the finite test.
    if (column.kind != ColumnKind::Money) return columnText(value);
    const double amount = value.getDouble();
    if (!std::isfinite(amount)) refuseNonFinite(valueSubject(column, row, record), amount);
    return NumberText::money(amount);
}

// The id is read from the current row, so a query used with this record has to select
// record.idColumn even though no column shows it.
std::string subjectOf(const char* field, const SQLite::Statement& row, const RowRecord& record) {
    std::string subject = std::string("the ") + field + " of " + record.noun + " " +
                          columnText(row, record.idColumn).toStdString();
    if (record.projectId) subject += " in project " + std::to_string(*record.projectId);
    return subject;
}

// A source of the column that holds no number or is not finite, refused by its own field.
void refuseUnusableSources(const SQLite::Statement& row, const DocumentColumn& column,
                           const RowRecord& record) {
    for (const SourceColumn& source : column.sources) {
        const SQLite::Column value = row.getColumn(source.name);
        if (StoredNumber::holdsNoNumber(value)) {
            throw UnwritableValueError(subjectOf(source.field, row, record), StoredNumber::notANumber(value));
        }
        // Comes second so that the message can quote the value: getDouble on a text would put 0 or
        // its leading digits there.
        if (!StoredNumber::usableFigure(value)) {
            refuseNonFinite(subjectOf(source.field, row, record), value.getDouble());
        }
    }
}

// What the costing could not work out is stored as 0; no document shows that 0 as the figure. The
// message names the value that stopped the costing instead.
void refuseUnworkedFigure(const SQLite::Statement& row, const DocumentColumn& column,
                          const RowRecord& record) {
    // Takes the row's id for a project's id, so `costing` may be set only on columns read with a
    // project record. Calculated Cost and Final Price are such columns; on a material's row the
    // costing of an unrelated project would be asked for.
    const std::int64_t projectId = row.getColumn(record.idColumn).getInt64();
    const std::optional<std::string> unworked = QuorrelDB::UnworkedFigureRefusal(projectId, *column.costing);
    if (unworked) throw UnwritableValueError(valueSubject(column, row, record), *unworked);
}

// The money text of one of a receipt's totals, or the refusal of one that is not finite.
QString totalText(double value, const char* subject) {
    if (!std::isfinite(value)) refuseNonFinite(subject, value);
    return NumberText::money(value);
}

}  // namespace

// Throws whatever the value is; the callers here test it first.
void refuseNonFinite(const std::string& subject, double value) {
    throw UnwritableValueError(subject, FigureWords::notFinite(value));
}

void refuseUnusable(const SQLite::Statement& row, int index, const DocumentColumn& column,
                    const RowRecord& record) {
    if (column.kind == ColumnKind::Text) return;
    const SQLite::Column value = row.getColumn(index);
    if (StoredNumber::holdsNoNumber(value)) {
        throw UnwritableValueError(valueSubject(column, row, record), StoredNumber::notANumber(value));
    }
    if (!column.sources.empty()) refuseUnusableSources(row, column, record);
    // A 0 left by a failed costing is an ordinary number and passes the tests above, so the
    // costing itself has to be asked whether the figure was worked out.
    if (column.costing) refuseUnworkedFigure(row, column, record);
}

std::string valueSubject(const DocumentColumn& column, const SQLite::Statement& row,
                         const RowRecord& record) {
    return subjectOf(column.field, row, record);
}

std::string receiptLineSubject(std::size_t column, std::size_t position) {
    // at() throws for a column past the last field instead of reading beyond the array. The
    // position is counted from 0 and shown from 1.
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
    // The heading's bytes are read as Latin-1, so a heading typed with other characters would come
    // out garbled.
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
    // The places differ from those in the column list because the queries put the id first: the
    // five report columns give 1 to 5. They hold for every row of the statement.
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
    // `indexes` is read in step with `columns` and its length is not checked, so a shorter list
    // would be read past its end.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        texts.append(cellText(row, indexes[i], columns[i], record));
    }
    return texts;
}

QStringList invoiceFieldTexts(const SQLite::Statement& project) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(kInvoiceFields.size()));
    // A refused field leaves the loop by its exception, so the caller gets all the lines or none.
    for (const DocumentColumn& field : kInvoiceFields) {
        lines.append(QString::fromLatin1(field.heading) + QStringLiteral(": ") +
                     fieldText(project, field, kProjectRecord));
    }
    return lines;
}

Receipt::Figures readReceipt(const RecordList& items, double salesTaxPercent) {
    Receipt::Figures receipt = Receipt::read(items, salesTaxPercent);
    // Both questions are put once for the whole receipt, over its distinct projects; the loop
    // below then needs no further query.
    const std::vector<std::int64_t> projects = projectsOf(receipt.lines);
    const std::unordered_set<std::int64_t> gone = goneProjects(projects);
    const std::unordered_map<std::int64_t, std::string> unsellable = QuorrelDB::UnsellablePrices(projects);
    for (std::size_t i = 0; i < receipt.lines.size(); ++i)
        requireProject(receipt.lines[i], i, gone, unsellable);
    return receipt;
}

QStringList receiptLineTexts(const Receipt::Line& line, std::size_t position) {
    // In the order of kReceiptLineFields, after the project name.
    const double figures[] = {line.unitPrice, line.units, line.lineTotal};
    for (std::size_t i = 0; i < std::size(figures); ++i) {
        // Field 0 is the project name, which has no figure, hence i + 1: figures[0] is field 1,
        // the unit price, and figures[2] is field 3, the line total. A change to the order of one
        // array needs the same change in the other.
        if (!std::isfinite(figures[i])) refuseNonFinite(receiptLineSubject(i + 1, position), figures[i]);
    }
    return {line.project, NumberText::money(line.unitPrice), NumberText::plain(line.units),
            NumberText::money(line.lineTotal)};
}

std::array<QStringList, 3> receiptTotalTexts(const Receipt::Figures& receipt) {
    // Braced lists are evaluated from left to right, so when several figures are not finite the
    // subtotal is refused first, then the tax percentage, the tax and the total.
    return {QStringList{QString::fromLatin1(Receipt::kSubtotalCaption),
                        totalText(receipt.subtotal, Receipt::kSubtotalSubject)},
            QStringList{receiptTaxCaption(receipt), totalText(receipt.tax, Receipt::kTaxSubject)},
            QStringList{QString::fromLatin1(Receipt::kTotalCaption),
                        totalText(receipt.total, Receipt::kTotalSubject)}};
}

QString receiptTaxCaption(const Receipt::Figures& receipt) {
    if (!std::isfinite(receipt.taxPercent)) refuseNonFinite(Receipt::kTaxPercentSubject, receipt.taxPercent);
    return Receipt::taxCaption(receipt.taxPercent);
}

}  // namespace ExportData
