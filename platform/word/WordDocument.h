#pragma once

#include <QByteArray>
#include <QColor>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

// Writes Word documents (Office Open XML word-processing packages): paragraphs of text and pictures,
// and bordered tables of plain cell texts. Build the content through the handles below, then Save().
//
// Handles (paragraph, table, row, cell, border) are small values that name a place in their document;
// each use looks the place up again and raises WordError when it no longer exists. Keep them only
// while the document lives. Rows are written out as the table grows (see WordTable::AppendRow), so
// only the first and the last row of a table can still be reached.
//
// Every failure raises WordError with a message that can be shown to the user as it stands.

class WordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class WordAlignment { Left = 0, Center = 1, Right = 2 };

// The kind of bytes a picture run holds.
enum class WordPictureType { Png = 1, Jpeg = 2 };

// The outer edges of a table, then the lines between its rows and between its columns.
enum class WordBorderPart {
    Top = 0,
    Left = 1,
    Bottom = 2,
    Right = 3,
    InsideHorizontal = 4,
    InsideVertical = 5
};

enum class WordBorderStyle { None = 0, Single = 1 };

namespace word_detail {
struct DocumentState;
struct TableState;
struct ParagraphData;
struct RowData;
}  // namespace word_detail

class WordParagraph {
public:
    // Appends a text run. Line ends ("\n", "\r\n" or "\r") become line breaks inside the paragraph;
    // characters that XML cannot hold are left out. The empty text appends an empty run.
    void AppendRun(const QString& text);

    // Appends a picture run showing `picture` (the file's bytes, stored unchanged) at width x height
    // pixels. The picture is stored in the package under a name of the document's own;
    // `originalFileName` only names the picture inside the document.
    void AppendRun(const QByteArray& picture, WordPictureType type, const QString& originalFileName,
                   qint64 width, qint64 height);

    WordAlignment Alignment() const;
    void SetAlignment(WordAlignment alignment);

private:
    friend class WordDocument;
    friend class WordTableCell;
    WordParagraph(word_detail::DocumentState* document, qint64 index);
    WordParagraph(word_detail::TableState* table, qint64 row, qint64 column);
    word_detail::ParagraphData& data() const;
    word_detail::DocumentState& document() const;

    word_detail::DocumentState* document_ = nullptr;  // set for a paragraph of the document's body
    word_detail::TableState* table_ = nullptr;        // set for the paragraph of a table cell
    qint64 index_ = 0;                                // the body paragraph, or the cell's row
    qint64 column_ = 0;
};

class WordTableCell {
public:
    // A cell holds one paragraph, index 0.
    WordParagraph Paragraph(qint64 index) const;

private:
    friend class WordTableRow;
    WordTableCell(word_detail::TableState* table, qint64 row, qint64 column)
        : table_(table), row_(row), column_(column) {}

    word_detail::TableState* table_;
    qint64 row_;
    qint64 column_;
};

class WordTableRow {
public:
    WordTableCell Cell(qint64 index) const;

    // A heading row is repeated at the top of every page that its table runs over.
    bool RepeatAsHeaderRow() const;
    void SetRepeatAsHeaderRow(bool repeat);

private:
    friend class WordTable;
    WordTableRow(word_detail::TableState* table, qint64 index) : table_(table), index_(index) {}
    word_detail::RowData& data() const;

    word_detail::TableState* table_;
    qint64 index_;
};

class WordTableBorder {
public:
    // `size` is the line width in eighths of a point (2 to 96), `space` the gap to the text in points
    // (0 to 31). The colour's alpha is not stored.
    void SetBorderStyle(WordBorderStyle style, std::uint8_t size, std::uint8_t space, const QColor& color);

private:
    friend class WordTable;
    WordTableBorder(word_detail::TableState* table, int part) : table_(table), part_(part) {}

    word_detail::TableState* table_;
    int part_;
};

class WordTable {
public:
    WordTableBorder Border(WordBorderPart part) const;

    // Only the first row and the last row of the table can be reached: the rows between them have
    // been written out already.
    WordTableRow Row(qint64 index) const;

    // A new last row with one empty paragraph in each cell. The row that was last until now is
    // written out and can no longer be reached (unless it is the first row).
    WordTableRow AppendRow();

private:
    friend class WordDocument;
    explicit WordTable(word_detail::TableState* table) : table_(table) {}

    word_detail::TableState* table_;
};

class WordDocument {
public:
    // A new document that will be written to `path`, holding one empty paragraph. Nothing is written
    // until Save(); a document dropped without saving leaves no file.
    explicit WordDocument(const QString& path);
    // A new document for Save(QIODevice&), holding one empty paragraph.
    WordDocument();
    ~WordDocument();
    WordDocument(const WordDocument&) = delete;
    WordDocument& operator=(const WordDocument&) = delete;

    // The paragraphs of the document's body, counted from 0 (tables do not count).
    WordParagraph Paragraph(qint64 index) const;

    // A new last paragraph holding `text` as one run (see WordParagraph::AppendRun).
    WordParagraph AppendParagraph(const QString& text);

    // A new last table of `rowCount` rows of `columnCount` cells, the columns sharing the text width.
    WordTable AppendTable(qint64 columnCount, qint64 rowCount);

    // Writes the whole package to the path given at construction, replacing any file there. On
    // failure the file at the path is left as it was.
    void Save();
    // Writes the whole package to an open device. A write the device refuses raises WordError with
    // the device's own account of it; whether the bytes reached their place is the device's to tell.
    void Save(QIODevice& output);

private:
    struct Package;
    std::unique_ptr<Package> package() const;

    std::unique_ptr<word_detail::DocumentState> state_;
};
