/*
 * Writes the XML parts of a Word package from the document's state. documentXml() walks the body
 * in order and returns a list of pieces, placing the rows that a table has already written between
 * blocks of its own, without copying them. writeRow() serves both sides: AppendRow() calls it as a
 * table grows, and documentXml() calls it for the first and last rows. Element names carry literal
 * prefixes, so rows written early rely on the namespaces that the document element declares later.
 * A picture's number ties its run, its relationship and its media file together.
 */
#include "platform/word/WordXml.h"

#include "platform/text/XmlText.h"

#include <functional>

namespace word_detail {

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
// Used in two ways: as the namespace behind the "r" prefix and as the start of the relationship
// types in both relationship parts.
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
// The namespace of the relationship files themselves, not to be confused with kR, which their Type
// values begin with.
const QString kRelationships = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// US Letter with one-inch margins, in twentieths of a point; tables share the width between margins.
constexpr int kPageWidth = 12240;
constexpr int kPageHeight = 15840;
constexpr int kMargin = 1440;
// 12240 - 2 * 1440 = 9360, or six and a half inches.
constexpr int kTextWidth = kPageWidth - 2 * kMargin;

// Picture sizes are pixels at 96 per inch; the drawing units are English Metric Units.
constexpr qint64 kEmuPerPixel = 9525;

// True for a UTF-16 unit that is no plain character of XML text: every control (tab and line ends
// included, since they need elements of their own), every surrogate and U+FFFE/U+FFFF. Most texts
// hold none, and they are written as they stand.
inline bool needsCare(char16_t c) {
    // One unit alone cannot tell a paired surrogate from a lone one, so both send the text down
    // the slower path.
    return c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE;
}

void attribute(QXmlStreamWriter& w, const QString& name, qint64 value) {
    w.writeAttribute(name, QString::number(value));
}

void writeTextElement(QXmlStreamWriter& w, const QString& text) {
    w.writeStartElement(QStringLiteral("w:t"));
    // Word drops blanks at either end of a text unless told to keep them.
    if (!text.isEmpty() && (text.front() == u' ' || text.back() == u' ')) {
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    }
    // An empty text still gets its w:t element. The attribute above has to come first, since an
    // element takes no more attributes once its content has begun.
    if (!text.isEmpty()) w.writeCharacters(text);
    w.writeEndElement();
}

// A text with tabs or line ends, as the pieces between them. Word processors show a tab inside a
// text as a blank, so a tab is the format's own tab element; each line end ("\r\n", "\r" or "\n")
// is a break.
void writePiecesOf(QXmlStreamWriter& w, const QString& text) {
    // Cleaned before it is split, so the indexes below all refer to the cleaned text.
    const QString clean = XmlText::withoutForbidden(text);
    qsizetype start = 0;
    // Runs one step past the last character so that the piece after the last separator is written
    // too. For "a\r\nb", i = 1 writes "a" and a break, the "\n" is skipped and start becomes 3; at
    // i = 4 "b" is written.
    for (qsizetype i = 0; i <= clean.size(); ++i) {
        const bool end = i == clean.size();
        if (!end && clean[i] != u'\n' && clean[i] != u'\r' && clean[i] != u'\t') continue;
        // Separators side by side, or at either end, have no text between them and get no empty
        // element.
        if (i > start) writeTextElement(w, clean.mid(start, i - start));
        if (end) break;
        w.writeEmptyElement(clean[i] == u'\t' ? QStringLiteral("w:tab") : QStringLiteral("w:br"));
        if (clean[i] == u'\r' && i + 1 < clean.size() && clean[i + 1] == u'\n') ++i;  // one line end
        start = i + 1;
    }
    // A text made up only of forbidden characters is empty by now, and the loop has written
    // nothing for it.
    if (clean.isEmpty()) writeTextElement(w, clean);  // the run stays, empty
}

void writeTextRun(QXmlStreamWriter& w, const QString& text) {
    w.writeStartElement(QStringLiteral("w:r"));
    bool plain = true;
    // Finding out whether the text is plain costs one pass; a plain text then needs neither
    // cleaning nor splitting. An empty text counts as plain.
    for (QChar c : text) {
        if (needsCare(c.unicode())) {
            plain = false;
            break;
        }
    }
    if (plain) {
        writeTextElement(w, text);
    } else {
        writePiecesOf(w, text);
    }
    w.writeEndElement();
}

// Each attribute belongs to the element started just before it, so attribute lines must stay with
// their element. Elements begun with writeEmptyElement() close themselves on the next write and
// have no writeEndElement(); the other start calls must each be matched by one.
void writePictureRun(QXmlStreamWriter& w, const PictureData& picture) {
    const QString number = QString::number(picture.number);
    // 96 pixels give 914400 units, one inch. AppendRun() has limited both sides, so the products
    // fit. The same strings go to wp:extent and a:ext, which keeps the frame and the picture the
    // same size.
    const QString cx = QString::number(picture.width * kEmuPerPixel);
    const QString cy = QString::number(picture.height * kEmuPerPixel);
    w.writeStartElement(QStringLiteral("w:r"));
    w.writeStartElement(QStringLiteral("w:drawing"));
    w.writeStartElement(QStringLiteral("wp:inline"));
    for (const QString& side : {QStringLiteral("distT"), QStringLiteral("distB"), QStringLiteral("distL"),
                                QStringLiteral("distR")}) {
        w.writeAttribute(side, QStringLiteral("0"));
    }
    w.writeEmptyElement(QStringLiteral("wp:extent"));
    w.writeAttribute(QStringLiteral("cx"), cx);
    w.writeAttribute(QStringLiteral("cy"), cy);
    w.writeEmptyElement(QStringLiteral("wp:docPr"));
    // Picture numbers are unique in the document, so they can serve as drawing ids.
    w.writeAttribute(QStringLiteral("id"), number);
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture ") + number);
    w.writeStartElement(QStringLiteral("wp:cNvGraphicFramePr"));
    w.writeEmptyElement(QStringLiteral("a:graphicFrameLocks"));
    w.writeAttribute(QStringLiteral("noChangeAspect"), QStringLiteral("1"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:graphic"));
    w.writeStartElement(QStringLiteral("a:graphicData"));
    // The uri tells the reader what kind of graphic follows; it is the namespace of the pic:pic
    // element inside.
    w.writeAttribute(QStringLiteral("uri"), kPic);
    w.writeStartElement(QStringLiteral("pic:pic"));
    w.writeStartElement(QStringLiteral("pic:nvPicPr"));
    w.writeEmptyElement(QStringLiteral("pic:cNvPr"));
    w.writeAttribute(QStringLiteral("id"), number);
    // The caller's file name appears only here. AppendRun() has removed the characters XML
    // forbids, and writeAttribute() escapes the rest.
    w.writeAttribute(QStringLiteral("name"), picture.name);
    w.writeEmptyElement(QStringLiteral("pic:cNvPicPr"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("pic:blipFill"));
    w.writeEmptyElement(QStringLiteral("a:blip"));
    // Must match the Id that documentRelationshipsXml() writes for this picture, or the reader
    // cannot find the image.
    w.writeAttribute(QStringLiteral("r:embed"), QStringLiteral("rId") + number);
    // Stretches the image over the whole frame, so the size asked for counts and not the image's
    // own pixel size.
    w.writeStartElement(QStringLiteral("a:stretch"));
    w.writeEmptyElement(QStringLiteral("a:fillRect"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("pic:spPr"));
    w.writeStartElement(QStringLiteral("a:xfrm"));
    w.writeEmptyElement(QStringLiteral("a:off"));
    w.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    w.writeEmptyElement(QStringLiteral("a:ext"));
    w.writeAttribute(QStringLiteral("cx"), cx);
    w.writeAttribute(QStringLiteral("cy"), cy);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:prstGeom"));
    w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    w.writeEmptyElement(QStringLiteral("a:avLst"));
    w.writeEndElement();
    w.writeEndElement();  // pic:spPr
    w.writeEndElement();  // pic:pic
    w.writeEndElement();  // a:graphicData
    w.writeEndElement();  // a:graphic
    w.writeEndElement();  // wp:inline
    w.writeEndElement();  // w:drawing
    w.writeEndElement();  // w:r
}

QString alignmentValue(WordAlignment alignment) {
    // Without a default case, a compiler can warn when a new alignment is not handled here.
    switch (alignment) {
        case WordAlignment::Center:
            return QStringLiteral("center");
        case WordAlignment::Right:
            return QStringLiteral("right");
        case WordAlignment::Left:
            break;
    }
    return QStringLiteral("left");
}

void writeParagraph(QXmlStreamWriter& w, const ParagraphData& paragraph, const DocumentState& document) {
    w.writeStartElement(QStringLiteral("w:p"));
    // The format wants the properties before the runs. With no alignment set they are left out,
    // and the reader's default applies.
    if (paragraph.alignment) {
        w.writeStartElement(QStringLiteral("w:pPr"));
        w.writeEmptyElement(QStringLiteral("w:jc"));
        w.writeAttribute(QStringLiteral("w:val"), alignmentValue(*paragraph.alignment));
        w.writeEndElement();
    }
    for (const RunData& run : paragraph.runs) {
        if (run.picture < 0) {
            writeTextRun(w, run.text);
        } else {
            // AppendRun() stores a picture before the run that names it, and pictures are only
            // ever added, so the index is valid even when a row is written long before the save.
            writePictureRun(w, document.pictures[static_cast<size_t>(run.picture)]);
        }
    }
    w.writeEndElement();
}

void writeEmptyParagraph(QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeEndElement();
}

// Writes the table's properties and column grid and leaves w:tbl open: documentXml() adds the rows
// and closes it.
void writeTableStart(QXmlStreamWriter& w, const TableState& table) {
    // In the order of WordBorderPart, whose values index this array. It is also the order in which
    // the format expects the elements.
    static const QString kEdges[] = {QStringLiteral("w:top"),     QStringLiteral("w:left"),
                                     QStringLiteral("w:bottom"),  QStringLiteral("w:right"),
                                     QStringLiteral("w:insideH"), QStringLiteral("w:insideV")};
    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    w.writeEmptyElement(QStringLiteral("w:tblW"));
    attribute(w, QStringLiteral("w:w"), kTextWidth);
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
    bool anyBorder = false;
    for (const BorderSetting& border : table.borders)
        anyBorder = anyBorder || border.style != WordBorderStyle::None;
    if (anyBorder) {
        w.writeStartElement(QStringLiteral("w:tblBorders"));
        for (size_t part = 0; part < table.borders.size(); ++part) {
            const BorderSetting& border = table.borders[part];
            // Edges without a border are skipped, so Single is the only style left for the value
            // below.
            if (border.style == WordBorderStyle::None) continue;
            w.writeEmptyElement(kEdges[part]);
            w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            attribute(w, QStringLiteral("w:sz"), border.size);
            attribute(w, QStringLiteral("w:space"), border.space);
            w.writeAttribute(QStringLiteral("w:color"), border.color);
        }
        w.writeEndElement();
    }
    // A fixed layout keeps the columns at the grid's equal widths whatever the texts.
    w.writeEmptyElement(QStringLiteral("w:tblLayout"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("fixed"));
    w.writeEndElement();  // w:tblPr
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    // With 7 columns, 9360 / 7 is 1337 with 1 left over: the first column gets 1338 and the other
    // six 1337, which adds up to 9360 again.
    for (int column = 0; column < table.columns; ++column) {
        // The twips that do not divide evenly go to the first columns.
        const int width = kTextWidth / table.columns + (column < kTextWidth % table.columns ? 1 : 0);
        w.writeEmptyElement(QStringLiteral("w:gridCol"));
        attribute(w, QStringLiteral("w:w"), width);
    }
    w.writeEndElement();
}

// The format expects these properties as the last child of the body, so documentXml() writes them
// after all blocks.
void writeSectionProperties(QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("w:sectPr"));
    w.writeEmptyElement(QStringLiteral("w:pgSz"));
    attribute(w, QStringLiteral("w:w"), kPageWidth);
    attribute(w, QStringLiteral("w:h"), kPageHeight);
    w.writeEmptyElement(QStringLiteral("w:pgMar"));
    for (const QString& side : {QStringLiteral("w:top"), QStringLiteral("w:right"),
                                QStringLiteral("w:bottom"), QStringLiteral("w:left")}) {
        attribute(w, side, kMargin);
    }
    attribute(w, QStringLiteral("w:header"), 720);
    attribute(w, QStringLiteral("w:footer"), 720);
    attribute(w, QStringLiteral("w:gutter"), 0);
    w.writeEndElement();
}

// For the parts that stay small enough for one array; `body` writes the root element and
// everything in it. The `true` marks the XML as standalone.
QByteArray writeSmallPart(const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    body(w);
    w.writeEndDocument();
    return out;
}

// Also the extensions that contentTypesXml() declares; a file whose extension is not declared
// there would have no content type.
const char* mediaExtension(WordPictureType type) {
    return type == WordPictureType::Jpeg ? "jpeg" : "png";
}

}  // namespace

// Through a table's own writer the rows come out as a bare fragment, with no XML declaration, root
// or namespaces, which is valid only inside the w:tbl that documentXml() opens. The row ends with
// an end tag, so the writer holds no unfinished start tag back and other bytes can follow.
void writeRow(QXmlStreamWriter& w, const RowData& row, const DocumentState& document) {
    w.writeStartElement(QStringLiteral("w:tr"));
    if (row.header) {
        w.writeStartElement(QStringLiteral("w:trPr"));
        w.writeEmptyElement(QStringLiteral("w:tblHeader"));
        w.writeEndElement();
    }
    // Each cell gets a paragraph even when it has no runs, because the format does not allow a
    // cell without one.
    for (const ParagraphData& cell : row.cells) {
        w.writeStartElement(QStringLiteral("w:tc"));
        writeParagraph(w, cell, document);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// The pieces point into `written` and into the tables' row blocks, so the document must outlive
// the result and stay unchanged until the package is written.
DocumentXml documentXml(const DocumentState& document) {
    DocumentXml xml;
    BlockSink sink(xml.written);
    size_t blocksInPieces = 0;
    // Ends the block being written and adds the blocks written so far to the pieces.
    const auto takeBlocks = [&] {
        // A view has a fixed length, so a block is ended before it is taken; text added to it
        // afterwards would be missing from the piece. blocksInPieces remembers how many blocks
        // have been taken, so none goes in twice.
        sink.endBlock();
        for (; blocksInPieces < xml.written.size(); ++blocksInPieces)
            xml.pieces.emplace_back(xml.written[blocksInPieces]);
    };
    QXmlStreamWriter w(&sink);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    // These prefixes must be the ones spelled out in the element names above, including those in
    // rows that were written before this call.
    w.writeNamespace(kW, QStringLiteral("w"));
    w.writeNamespace(kR, QStringLiteral("r"));
    w.writeNamespace(kWp, QStringLiteral("wp"));
    w.writeNamespace(kA, QStringLiteral("a"));
    w.writeNamespace(kPic, QStringLiteral("pic"));
    w.writeStartElement(QStringLiteral("w:body"));
    // Two tables in a row followed by a paragraph get one empty paragraph, between the tables.
    // These extra paragraphs exist only in the XML, so WordDocument::Paragraph() does not count
    // them.
    bool afterTable = false;
    for (const Block& block : document.body) {
        if (!block.isTable) {
            writeParagraph(w, document.paragraphs[static_cast<size_t>(block.index)], document);
            afterTable = false;
            continue;
        }
        // Word processors join two tables that touch into one; an empty paragraph keeps them apart.
        if (afterTable) writeEmptyParagraph(w);
        const TableState& table = *document.tables[static_cast<size_t>(block.index)];
        writeTableStart(w, table);
        writeRow(w, table.first, document);
        // For a table of five rows, the table's start and row 0 are taken here, rows 1 to 3 follow
        // as the table's own blocks, and row 4 opens a new block. Without this call the middle
        // rows would land ahead of the table's start.
        takeBlocks();
        for (const QByteArray& rows : table.writtenRows) xml.pieces.emplace_back(rows);
        // In a table of one row `last` holds no cells, and writing it would add an empty row.
        if (table.rowCount > 1) writeRow(w, table.last, document);
        w.writeEndElement();  // w:tbl
        afterTable = true;
    }
    // Word ends every body with a paragraph, and adds one to a document that ends with a table.
    if (afterTable) writeEmptyParagraph(w);
    writeSectionProperties(w);
    w.writeEndElement();  // w:body
    w.writeEndElement();  // w:document
    w.writeEndDocument();
    if (w.hasError()) throw WordError("The document's text could not be written.");
    // Comes after the end of the document, so that the closing tags are in the last piece.
    takeBlocks();
    return xml;
}

QByteArray contentTypesXml(const DocumentState& document) {
    // An extension may be declared only once, so the pictures are reduced to two flags instead of
    // each adding an entry.
    bool png = false;
    bool jpeg = false;
    for (const PictureData& picture : document.pictures) {
        (picture.type == WordPictureType::Jpeg ? jpeg : png) = true;
    }
    return writeSmallPart([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Types"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
        const auto byExtension = [&](const QString& extension, const QString& type) {
            w.writeEmptyElement(QStringLiteral("Default"));
            w.writeAttribute(QStringLiteral("Extension"), extension);
            w.writeAttribute(QStringLiteral("ContentType"), type);
        };
        byExtension(QStringLiteral("rels"),
                    QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
        byExtension(QStringLiteral("xml"), QStringLiteral("application/xml"));
        if (png) byExtension(QStringLiteral("png"), QStringLiteral("image/png"));
        if (jpeg) byExtension(QStringLiteral("jpeg"), QStringLiteral("image/jpeg"));
        // By its extension alone the main part would count as plain application/xml. The override
        // gives it its Word type; its name starts with a slash, unlike the name in the zip file.
        w.writeEmptyElement(QStringLiteral("Override"));
        w.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/word/document.xml"));
        w.writeAttribute(
            QStringLiteral("ContentType"),
            QStringLiteral(
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"));
        w.writeEndElement();
    });
}

QByteArray packageRelationshipsXml() {
    return writeSmallPart([](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(kRelationships);
        w.writeEmptyElement(QStringLiteral("Relationship"));
        // Ids count within one relationship file, so this rId1 does not clash with the rId1 of the
        // first picture.
        w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
        w.writeAttribute(QStringLiteral("Type"), kR + QStringLiteral("/officeDocument"));
        w.writeAttribute(QStringLiteral("Target"), QStringLiteral("word/document.xml"));
        w.writeEndElement();
    });
}

// A document without pictures still gets this part, with an empty list. The ids are those that
// writePictureRun() refers to.
QByteArray documentRelationshipsXml(const DocumentState& document) {
    return writeSmallPart([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(kRelationships);
        for (const PictureData& picture : document.pictures) {
            w.writeEmptyElement(QStringLiteral("Relationship"));
            w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId") + QString::number(picture.number));
            w.writeAttribute(QStringLiteral("Type"), kR + QStringLiteral("/image"));
            // Relative to the document part, which lives in word/.
            w.writeAttribute(QStringLiteral("Target"), mediaPath(picture).mid(5));
        }
        w.writeEndElement();
    });
}

// Gives "word/media/image1.png" for a first picture in PNG. package() uses it as the name in the
// zip file, and documentRelationshipsXml() cuts off the five characters of "word/", so a change to
// that folder must be made there too.
QString mediaPath(const PictureData& picture) {
    return QStringLiteral("word/media/image%1.%2")
        .arg(picture.number)
        .arg(QLatin1String(mediaExtension(picture.type)));
}

}  // namespace word_detail
