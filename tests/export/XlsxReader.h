#pragma once

// Reads the program's workbooks back with openpyxl (Debian's python3-openpyxl under the system's
// Python), an independent reader, so a test never trusts the writer's own idea of what it wrote.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <ostream>

namespace openpyxl {

// One cell of the first sheet as openpyxl reads it.
struct Cell {
    int column = 0;    // from 1
    QJsonValue value;  // a string for a text cell, a number for a numeric cell, null for a blank one
    bool bold = false;
    // "thin FF8C8C8C" when all four sides have that line, empty when no side has a line.
    QString border;
};

// A picture of the first sheet: the cell its top-left corner is anchored in (from 0), the offsets
// from that corner and its size, in English Metric Units, and the SHA-256 of the stored bytes.
struct Picture {
    int column = 0;
    int row = 0;
    qint64 columnOffset = 0;
    qint64 rowOffset = 0;
    qint64 width = 0;
    qint64 height = 0;
    QByteArray sha256;
};

struct Sheet {
    QStringList sheetNames;
    int maxRow = 0;
    int maxColumn = 0;
    std::map<int, QList<Cell>> rows;  // by row number, from 1
    QMap<QString, double> widths;     // set column widths by column letter
    QList<Picture> pictures;

    const Cell* cell(int row, int column) const;
    // The values of a row from column A to its last cell, null where there is none; empty for a row
    // without cells.
    QJsonArray values(int row) const;
    // values() of every row from the given one down to the last row of the sheet.
    QList<QJsonArray> table(int fromRow) const;
};

// Fails the calling test (and gives an empty sheet) when openpyxl cannot read the file.
Sheet read(const QString& path);

}  // namespace openpyxl

void PrintTo(const QJsonArray& values, std::ostream* os);
