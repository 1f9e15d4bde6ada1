#pragma once

// What a Word document holds while it is being built. Only WordDocument.cpp and WordXml.cpp use it.

#include "platform/word/WordDocument.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QXmlStreamWriter>

#include <algorithm>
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

// Collects what a writer writes in blocks of about a mebibyte. One array for a long table would be
// copied to a larger one again and again as it grows, a fifth of the time of writing a table of
// 100,000 rows in a profile; blocks are never copied, and libzip reads them in order.
class BlockSink : public QIODevice {
public:
    explicit BlockSink(std::vector<QByteArray>& blocks) : blocks_(blocks) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Later writes go to a new block, so that other bytes can be put between the blocks so far and
    // the next ones.
    void endBlock() { ended_ = true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        constexpr qint64 kBlockSize = 1 << 20;
        if (ended_ || blocks_.empty() || blocks_.back().size() + size > kBlockSize) {
            blocks_.emplace_back().reserve(std::max(kBlockSize, size));
            ended_ = false;
        }
        blocks_.back().append(data, size);
        return size;
    }

private:
    std::vector<QByteArray>& blocks_;
    bool ended_ = false;
};

// A table keeps its first and its last row as data and has written every row between them as XML
// to `writtenRows` already, so a table of any length costs the memory of its XML (about 300 bytes
// for a row of five short cells), not that of an object per cell. The XML stays in memory rather
// than going to a temporary file: it is the very bytes that libzip compresses at Save, and the
// inventory document of 100,000 materials peaks at about 75 MB for the whole process
// (bench/word_bench.cpp). The first row stays reachable because the heading flag is set on it
// after rows have followed it.
struct TableState {
    DocumentState* document = nullptr;
    int columns = 0;
    std::array<BorderSetting, 6> borders;
    RowData first;
    RowData last;  // used once the table has two rows or more
    qint64 rowCount = 0;
    std::vector<QByteArray> writtenRows;
    BlockSink rowDevice{writtenRows};
    QXmlStreamWriter rowWriter{&rowDevice};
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
