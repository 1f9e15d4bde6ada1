/*
 * Keeps a document's content in memory and turns it into a zip package on Save(). A handle holds a
 * pointer to the document or table state plus indexes, and looks its data up again on each use, so
 * growing vectors do not break it. `body` records the order of paragraphs and tables, which live
 * in vectors of their own. A table turns its last row into XML when another row follows it, so
 * such a row must be complete by then. Save() has package() gather the parts and passes them to
 * writePackage().
 */
#include "platform/word/WordDocument.h"

#include "platform/text/XmlText.h"
#include "platform/word/WordModel.h"
#include "platform/word/WordPackage.h"
#include "platform/word/WordXml.h"

#include <string>

using namespace word_detail;

namespace {

// Word's own limit on the columns of a table.
constexpr qint64 kMaxColumns = 63;

// The largest size whose drawing extent (in English Metric Units, 9525 per pixel) the format allows.
constexpr qint64 kMaxPicturePixels = 27273042316900LL / 9525;

// Declared noreturn so that liveRow() can end in a call to it without returning a reference.
[[noreturn]] void fail(const QString& message) {
    throw WordError(message.toStdString());
}

// Looks up a row that can still be changed: the first or the last. The rows between have been
// written out.
RowData& liveRow(TableState& table, qint64 index) {
    if (index < 0 || index >= table.rowCount) fail(QStringLiteral("The table has no row %1.").arg(index));
    // Index 0 is tested first because in a table of one row it is also the last index, while the
    // data is in `first` and `last` has no cells yet. With five rows, 0 and 4 are found and 1 to 3
    // fail below.
    if (index == 0) return table.first;
    if (index == table.rowCount - 1) return table.last;
    fail(QStringLiteral("Row %1 of the table has been written out already and can no longer be changed.")
             .arg(index));
}

// The column is not checked here: WordTableRow::Cell() has checked it against the table's column
// count, which is also the number of cells in a live row.
ParagraphData& cellParagraph(TableState& table, qint64 row, qint64 column) {
    return liveRow(table, row).cells[static_cast<size_t>(column)];
}

}  // namespace

// --- WordParagraph ---

WordParagraph::WordParagraph(DocumentState* document, qint64 index) : document_(document), index_(index) {}

WordParagraph::WordParagraph(TableState* table, qint64 row, qint64 column)
    : table_(table), index_(row), column_(column) {}

// Use the reference at once: appending a body paragraph may move the vector it points into, and
// AppendRow() empties the row for reuse.
ParagraphData& WordParagraph::data() const {
    if (table_ != nullptr) return cellParagraph(*table_, index_, column_);
    return document_->paragraphs[static_cast<size_t>(index_)];
}

DocumentState& WordParagraph::document() const {
    return table_ != nullptr ? *table_->document : *document_;
}

// The text is kept as given; line ends and forbidden characters are dealt with when the run is
// written. The -1 marks a run without a picture.
void WordParagraph::AppendRun(const QString& text) {
    data().runs.push_back({text, -1});
}

void WordParagraph::AppendRun(const QByteArray& picture, WordPictureType type,
                              const QString& originalFileName, qint64 width, qint64 height) {
    // Looked up before anything is stored, so that a handle to a written row fails without leaving
    // a picture in the package that no run shows.
    ParagraphData& paragraph = data();
    if (picture.isEmpty()) fail(QStringLiteral("The picture holds no data."));
    if (type != WordPictureType::Png && type != WordPictureType::Jpeg) {
        fail(QStringLiteral("There is no picture type %1.").arg(static_cast<int>(type)));
    }
    // The largest side let through is 2863311529 pixels, or 27273042313725 drawing units, so the
    // multiplication in writePictureRun() cannot overflow.
    if (width < 1 || height < 1 || width > kMaxPicturePixels || height > kMaxPicturePixels) {
        fail(QStringLiteral("A picture cannot be %1 by %2 pixels.").arg(width).arg(height));
    }
    std::vector<PictureData>& pictures = document().pictures;
    // Numbers count from 1 and run indexes from 0: the first picture has number 1 and its run
    // stores 0. The same bytes appended twice are stored as two pictures.
    const int number = static_cast<int>(pictures.size()) + 1;
    pictures.push_back({picture, type, XmlText::withoutForbidden(originalFileName), width, height, number});
    paragraph.runs.push_back({QString(), number - 1});
}

// An alignment that was never set reads as Left, but unlike an explicit Left it writes no
// alignment element.
WordAlignment WordParagraph::Alignment() const {
    return data().alignment.value_or(WordAlignment::Left);
}

void WordParagraph::SetAlignment(WordAlignment alignment) {
    ParagraphData& paragraph = data();
    if (alignment != WordAlignment::Left && alignment != WordAlignment::Center &&
        alignment != WordAlignment::Right) {
        fail(QStringLiteral("There is no paragraph alignment %1.").arg(static_cast<int>(alignment)));
    }
    paragraph.alignment = alignment;
}

// --- WordTableCell, WordTableRow ---

WordParagraph WordTableCell::Paragraph(qint64 index) const {
    cellParagraph(*table_, row_, column_);  // the row must still be there
    if (index != 0) fail(QStringLiteral("A table cell has no paragraph %1.").arg(index));
    return WordParagraph(table_, row_, column_);
}

RowData& WordTableRow::data() const {
    return liveRow(*table_, index_);
}

WordTableCell WordTableRow::Cell(qint64 index) const {
    // Called only for its check: it raises WordError if the row has been written out.
    data();
    if (index < 0 || index >= table_->columns)
        fail(QStringLiteral("The table row has no cell %1.").arg(index));
    return WordTableCell(table_, index_, index);
}

bool WordTableRow::RepeatAsHeaderRow() const {
    return data().header;
}

// On any row but the first, this must be set before the next AppendRow(), which writes the flag
// out with the row.
void WordTableRow::SetRepeatAsHeaderRow(bool repeat) {
    data().header = repeat;
}

// --- WordTableBorder, WordTable ---

void WordTableBorder::SetBorderStyle(WordBorderStyle style, std::uint8_t size, std::uint8_t space,
                                     const QColor& color) {
    if (style != WordBorderStyle::None && style != WordBorderStyle::Single) {
        fail(QStringLiteral("There is no border style %1.").arg(static_cast<int>(style)));
    }
    if (size < 2 || size > 96)
        fail(QStringLiteral("A border cannot be %1 eighths of a point wide.").arg(size));
    if (space > 31) fail(QStringLiteral("A border cannot stand %1 points from the text.").arg(space));
    if (!color.isValid()) fail(QStringLiteral("The border colour is not valid."));
    // The colour's name has the form "#1a2b3c" and is stored as "1A2B3C". Borders are read only on
    // saving, so they can still change after rows have been written out.
    table_->borders[static_cast<size_t>(part_)] = {style, size, space,
                                                   color.name(QColor::HexRgb).mid(1).toUpper()};
}

// The part's value is the index into `borders`, and writeTableStart() uses the same index for its
// element names.
WordTableBorder WordTable::Border(WordBorderPart part) const {
    const int value = static_cast<int>(part);
    if (value < 0 || value >= static_cast<int>(table_->borders.size())) {
        fail(QStringLiteral("There is no table border part %1.").arg(value));
    }
    return WordTableBorder(table_, value);
}

WordTableRow WordTable::Row(qint64 index) const {
    liveRow(*table_, index);
    return WordTableRow(table_, index);
}

WordTableRow WordTable::AppendRow() {
    TableState& table = *table_;
    // With one row there is nothing to write, since the first row stays as data; `last` only gets
    // its cells. With three rows, row 2 is written and `last` becomes row 3.
    if (table.rowCount >= 2) {
        writeRow(table.rowWriter, table.last, *table.document);
        table.last.reset();
    } else {
        table.last.cells.resize(static_cast<size_t>(table.columns));
    }
    // From here on, handles to the former last row no longer match rowCount - 1 and fail, unless
    // that row is row 0.
    ++table.rowCount;
    return WordTableRow(table_, table.rowCount - 1);
}

// --- WordDocument ---

WordDocument::WordDocument(const QString& path) : state_(std::make_unique<DocumentState>()) {
    if (path.isEmpty()) fail(QStringLiteral("The document has no file to be saved to."));
    state_->path = path;
    state_->paragraphs.emplace_back();
    state_->body.push_back({false, 0});
}

WordDocument::WordDocument() : state_(std::make_unique<DocumentState>()) {
    state_->paragraphs.emplace_back();
    state_->body.push_back({false, 0});
}

// Defined here because DocumentState, which the unique_ptr deletes, is only declared in the
// header.
WordDocument::~WordDocument() = default;

WordParagraph WordDocument::Paragraph(qint64 index) const {
    if (index < 0 || index >= static_cast<qint64>(state_->paragraphs.size())) {
        fail(QStringLiteral("The document has no paragraph %1.").arg(index));
    }
    return WordParagraph(state_.get(), index);
}

WordParagraph WordDocument::AppendParagraph(const QString& text) {
    // The position among the paragraphs, not in `body`, where tables count too.
    const qsizetype index = static_cast<qsizetype>(state_->paragraphs.size());
    state_->paragraphs.emplace_back().runs.push_back({text, -1});
    state_->body.push_back({false, index});
    return WordParagraph(state_.get(), index);
}

WordTable WordDocument::AppendTable(qint64 columnCount, qint64 rowCount) {
    if (columnCount < 1 || columnCount > kMaxColumns) {
        fail(QStringLiteral("A table cannot have %1 columns.").arg(columnCount));
    }
    if (rowCount < 1) fail(QStringLiteral("A table cannot have %1 rows.").arg(rowCount));
    auto table = std::make_unique<TableState>();
    table->document = state_.get();
    table->columns = static_cast<int>(columnCount);
    table->first.cells.resize(static_cast<size_t>(columnCount));
    table->rowCount = 1;
    WordTable handle(table.get());
    state_->body.push_back({true, static_cast<qsizetype>(state_->tables.size())});
    state_->tables.push_back(std::move(table));
    // Row 0 exists already. Asking for four rows writes rows 1 and 2 out empty, so rows to be
    // filled one by one are added through AppendRow().
    for (qint64 row = 1; row < rowCount; ++row) handle.AppendRow();
    return handle;
}

// The document's parts, whose bytes live in `body`, `texts` and the document itself.
struct WordDocument::Package {
    DocumentXml body;
    QByteArray contentTypes;
    QByteArray packageRelationships;
    QByteArray documentRelationships;
    std::vector<std::string> mediaNames;
    std::vector<PackagePart> parts;
};

std::unique_ptr<WordDocument::Package> WordDocument::package() const {
    const DocumentState& document = *state_;
    // A row writer keeps its error state after a failed write, so one check here covers the rows
    // written so far.
    for (const auto& table : document.tables) {
        if (table->rowWriter.hasError()) fail(QStringLiteral("The rows of a table could not be written."));
    }
    auto package = std::make_unique<Package>();
    package->body = documentXml(document);
    package->contentTypes = contentTypesXml(document);
    package->packageRelationships = packageRelationshipsXml();
    package->documentRelationships = documentRelationshipsXml(document);
    package->parts = {
        {"[Content_Types].xml", {package->contentTypes}, true},
        {"_rels/.rels", {package->packageRelationships}, true},
        {"word/document.xml", package->body.pieces, true},
        {"word/_rels/document.xml.rels", {package->documentRelationships}, true},
    };
    package->mediaNames.reserve(document.pictures.size());
    // The parts keep c_str() pointers into `mediaNames`. The reserve above stops the vector from
    // moving its strings, which would leave those pointers dangling.
    for (const PictureData& picture : document.pictures) {
        package->mediaNames.push_back(mediaPath(picture).toStdString());
        package->parts.push_back({package->mediaNames.back().c_str(), {picture.bytes}, false});
    }
    return package;
}

void WordDocument::Save() {
    if (state_->path.isEmpty()) fail(QStringLiteral("The document has no file to be saved to."));
    // The temporary package lives until the end of this statement, so the bytes that the parts
    // point to outlast the write.
    writePackage(state_->path, package()->parts);
}

void WordDocument::Save(QIODevice& output) {
    writePackage(output, package()->parts);
}
