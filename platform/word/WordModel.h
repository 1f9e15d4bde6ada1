#pragma once

// What a Word document holds while it is being built. Only WordDocument.cpp and WordXml.cpp use it.

#include "platform/word/WordDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace word_detail {

// A text run, or a picture run when `picture` names one of the document's pictures.
struct RunData {
    QString text;
    int picture = -1;
};

struct ParagraphData {
    std::optional<WordAlignment> alignment;
    std::vector<RunData> runs;
};

struct RowData {
    bool header = false;
    std::vector<ParagraphData> cells;  // one paragraph per cell

    // Empties the row for reuse as the next one, keeping what its vectors have allocated.
    void reset() {
        header = false;
        for (ParagraphData& cell : cells) {
            cell.alignment.reset();
            cell.runs.clear();
        }
    }
};

struct BorderSetting {
    WordBorderStyle style = WordBorderStyle::None;
    int size = 0;
    int space = 0;
    QString color;  // "RRGGBB"
};

struct PictureData {
    QByteArray bytes;
    WordPictureType type;
    QString name;  // the file name the caller gave, cleaned for XML
    qint64 width;
    qint64 height;
    int number;  // from 1: the media file, relationship and drawing id of this picture
};

struct DocumentState;

// A table keeps its first and its last row as data and has written every row between them to
// `writtenRows` already, so a table of any length costs the memory of its XML, not of an object per
// cell. The first row stays reachable because the heading flag is set on it after rows follow.
struct TableState {
    DocumentState* document = nullptr;
    int columns = 0;
    std::array<BorderSetting, 6> borders;
    RowData first;
    RowData last;  // used once the table has two rows or more
    qint64 rowCount = 0;
    QByteArray writtenRows;
    QBuffer rowDevice;
    QXmlStreamWriter rowWriter;

    TableState() : rowDevice(&writtenRows), rowWriter(&rowDevice) { rowDevice.open(QIODevice::WriteOnly); }
};

// One block of the body: a paragraph or a table, by its index in `paragraphs` or `tables`.
struct Block {
    bool isTable;
    qsizetype index;
};

struct DocumentState {
    QString path;
    std::vector<ParagraphData> paragraphs;
    std::vector<std::unique_ptr<TableState>> tables;
    std::vector<Block> body;
    std::vector<PictureData> pictures;
};

}  // namespace word_detail
