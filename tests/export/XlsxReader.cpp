/*
 * Turns a workbook into plain values that tests can compare. A Python script reads the workbook
 * and prints JSON, which is unpacked into a Sheet holding cells by row, column widths and
 * pictures. Lookups then work on that copy alone, with rows and columns counted from 1, so the
 * workbook is not opened again.
 */
#include "tests/export/XlsxReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace openpyxl {

namespace {

// Four equal sides collapse to one text such as "thin FF8C8C8C", or "" when there is no border.
// Otherwise all four are joined in the order left, right, top, bottom: a left side alone gives
// "thin FF8C8C8C///".
QString borderOf(const QJsonObject& sides) {
    QStringList seen;
    for (const char* name : {"left", "right", "top", "bottom"}) {
        const QJsonObject side = sides.value(QLatin1String(name)).toObject();
        seen << (side.isEmpty() ? QString()
                                : side.value("style").toString() + ' ' + side.value("color").toString());
    }
    if (seen.count(seen.first()) == seen.size()) return seen.first();
    return seen.join('/');
}

}  // namespace

// The pointer goes into this Sheet's own rows, so it must not outlive the Sheet; an absent cell
// gives nullptr.
const Cell* Sheet::cell(int row, int column) const {
    const auto found = rows.find(row);
    if (found == rows.end()) return nullptr;
    for (const Cell& c : found->second) {
        if (c.column == column) return &c;
    }
    return nullptr;
}

// Index is column minus 1: cells in columns 1 and 3 give [a, null, b]. This relies on cells being
// stored in ascending column order. Nothing is padded after the last cell.
QJsonArray Sheet::values(int row) const {
    QJsonArray values;
    const auto found = rows.find(row);
    if (found == rows.end()) return values;
    for (const Cell& c : found->second) {
        while (values.size() < c.column - 1) values.append(QJsonValue::Null);
        values.append(c.value);
    }
    return values;
}

// Blank rows up to maxRow stay as empty arrays, so positions in the list still match row
// distances.
QList<QJsonArray> Sheet::table(int fromRow) const {
    QList<QJsonArray> table;
    for (int row = fromRow; row <= maxRow; ++row) table << values(row);
    return table;
}

Sheet read(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TQ_XLSX_READER), path});
    python.waitForFinished(60000);
    const QByteArray output = python.readAllStandardOutput();
    // A failed script marks the test as failed but does not stop it; without a JSON object in the
    // output, the Sheet comes back empty.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(output).object();

    Sheet sheet;
    for (const QJsonValue& name : read.value("sheets").toArray()) sheet.sheetNames << name.toString();
    sheet.maxRow = read.value("max_row").toInt();
    sheet.maxColumn = read.value("max_column").toInt();
    const QJsonObject rows = read.value("rows").toObject();
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        QList<Cell>& cells = sheet.rows[row.key().toInt()];
        for (const QJsonValue& c : row.value().toArray()) {
            const QJsonObject o = c.toObject();
            cells << Cell{o.value("column").toInt(), o.value("value"), o.value("bold").toBool(),
                          borderOf(o.value("border").toObject())};
        }
    }
    const QJsonObject widths = read.value("widths").toObject();
    for (auto w = widths.begin(); w != widths.end(); ++w) sheet.widths.insert(w.key(), w.value().toDouble());
    for (const QJsonValue& p : read.value("pictures").toArray()) {
        const QJsonObject o = p.toObject();
        sheet.pictures << Picture{o.value("column").toInt(),
                                  o.value("row").toInt(),
                                  o.value("column_offset").toInteger(),
                                  o.value("row_offset").toInteger(),
                                  o.value("width").toInteger(),
                                  o.value("height").toInteger(),
                                  o.value("sha256").toString().toLatin1()};
    }
    return sheet;
}

}  // namespace openpyxl

// Must stay in the global namespace, where QJsonArray lives, for GoogleTest to find it by
// argument-dependent lookup.
void PrintTo(const QJsonArray& values, std::ostream* os) {
    *os << QJsonDocument(values).toJson(QJsonDocument::Compact).toStdString();
}
