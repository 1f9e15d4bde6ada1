#include "export/ExportData.h"

#include "data/ColumnText.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"

#include <SQLiteCpp/Database.h>

namespace ExportData {

namespace {

SQLite::Statement boundToProject(const char* query, std::int64_t projectId) {
    SQLite::Statement statement(QuorrelDB::Connection(), query);
    statement.bind(1, static_cast<int64_t>(projectId));
    return statement;
}

QString cellText(const SQLite::Column& value, ColumnKind kind) {
    if (kind == ColumnKind::Money) return NumberText::money(value.getDouble());
    return columnText(value);
}

}  // namespace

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

QString moneyOf(const SQLite::Statement& row, const char* column) {
    return NumberText::money(row.getColumn(column).getDouble());
}

QStringList cellTexts(const SQLite::Statement& row, std::span<const DocumentColumn> columns,
                      std::span<const int> indexes) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        texts.append(cellText(row.getColumn(indexes[i]), columns[i].kind));
    }
    return texts;
}

QStringList invoiceFieldTexts(const SQLite::Statement& project) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(kInvoiceFields.size()));
    for (const DocumentColumn& field : kInvoiceFields) {
        lines.append(QString::fromLatin1(field.heading) + QStringLiteral(": ") +
                     cellText(project.getColumn(field.name), field.kind));
    }
    return lines;
}

}  // namespace ExportData
