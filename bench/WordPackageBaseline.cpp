/*
 * Writes an inventory document as a Word package in two steps: XML through the caller's
 * QXmlStreamWriter, then a zip of four parts through libzip. beginInventoryXml() leaves the
 * document, body and table elements open, the caller adds rows with writeCell(), and
 * endInventoryXml() closes them, so the calls must come in that order on one writer.
 * documentPart() reads the XML back out of a finished package.
 */
#include "bench/WordPackageBaseline.h"

#include <QFile>
#include <QStringList>

#include <zip.h>

#include <initializer_list>
#include <utility>

namespace {

// writeEmptyElement() leaves its tag open until the next write that is not an attribute, so the
// attributes must follow it at once; no writeEndElement() belongs to it.
void emptyElement(QXmlStreamWriter& w, const char* name,
                  std::initializer_list<std::pair<const char*, QString>> attributes) {
    w.writeEmptyElement(QString::fromLatin1(name));
    for (const auto& [key, value] : attributes) w.writeAttribute(QString::fromLatin1(key), value);
}

// An empty text is an empty element, as the writer has it.
void text(QXmlStreamWriter& w, const QString& value) {
    w.writeStartElement(QStringLiteral("w:t"));
    // writeCharacters() would end the start tag even with nothing to write; without it
    // writeEndElement() closes the element as an empty one.
    if (!value.isEmpty()) w.writeCharacters(value);
    w.writeEndElement();
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>\n";
const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>\n";
// No entries, since this document has no logo and refers to no other part.
const char kDocumentRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>\n";

bool addPart(zip_t* zip, const char* name, const char* data, size_t size, std::uint32_t level) {
    // The last 0 leaves the bytes with the caller: libzip reads them only when zip_close() runs,
    // so data has to stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, data, size, 0);
    const zip_int64_t index = source != nullptr ? zip_file_add(zip, name, source, 0) : -1;
    if (index < 0) {
        // A successful zip_file_add() takes over the source; after a failure it is still ours to
        // free, and a null one is accepted.
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level) == 0;
}

}  // namespace

void beginInventoryXml(QXmlStreamWriter& w, const QString& header) {
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main"),
                     QStringLiteral("w"));
    // Only the w prefix is used here; this one and the next three are declared so that the XML can
    // equal that of the program's writer.
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                     QStringLiteral("r"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"),
                     QStringLiteral("wp"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"),
                     QStringLiteral("a"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"),
                     QStringLiteral("pic"));
    w.writeStartElement(QStringLiteral("w:body"));
    w.writeEmptyElement(QStringLiteral("w:p"));

    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    emptyElement(w, "w:jc", {{"w:val", QStringLiteral("left")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:r"));
    const QStringList lines = header.split(QLatin1Char('\n'));
    // Breaks go between lines, so A, an empty line and B give A, two breaks and B; an empty header
    // leaves a run without text.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) w.writeEmptyElement(QStringLiteral("w:br"));
        if (!lines[i].isEmpty()) text(w, lines[i]);
    }
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    emptyElement(w, "w:tblW", {{"w:w", QStringLiteral("9360")}, {"w:type", QStringLiteral("dxa")}});
    w.writeStartElement(QStringLiteral("w:tblBorders"));
    for (const char* edge : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        // The character after the prefix tells the edges apart: only insideH and insideV have an i
        // there, and they get the lighter grey.
        const bool outer = edge[2] != 'i';
        emptyElement(w, edge,
                     {{"w:val", QStringLiteral("single")},
                      {"w:sz", QStringLiteral("4")},
                      {"w:space", QStringLiteral("0")},
                      {"w:color", outer ? QStringLiteral("737373") : QStringLiteral("A6A6A6")}});
    }
    w.writeEndElement();
    emptyElement(w, "w:tblLayout", {{"w:type", QStringLiteral("fixed")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    // Five columns of 1872 make the table width of 9360, which is the page width of 12240 less the
    // two side margins of 1440 set in endInventoryXml(); a change to one needs the others.
    for (int column = 0; column < 5; ++column)
        emptyElement(w, "w:gridCol", {{"w:w", QStringLiteral("1872")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tr"));
    w.writeStartElement(QStringLiteral("w:trPr"));
    // Marks the row as a heading that Word repeats when the table runs on to another page.
    w.writeEmptyElement(QStringLiteral("w:tblHeader"));
    w.writeEndElement();
    for (const char* heading : {"Material", "SKU", "Unit", "Current Stock", "Low Alert"})
        writeCell(w, QString::fromLatin1(heading));
    w.writeEndElement();
}

void writeCell(QXmlStreamWriter& w, const QString& value) {
    w.writeStartElement(QStringLiteral("w:tc"));
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:r"));
    text(w, value);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
}

void endInventoryXml(QXmlStreamWriter& w) {
    w.writeEndElement();  // w:tbl
    w.writeEmptyElement(QStringLiteral("w:p"));

    // The section properties have to be the last child of the body.
    w.writeStartElement(QStringLiteral("w:sectPr"));
    emptyElement(w, "w:pgSz", {{"w:w", QStringLiteral("12240")}, {"w:h", QStringLiteral("15840")}});
    emptyElement(w, "w:pgMar",
                 {{"w:top", QStringLiteral("1440")},
                  {"w:right", QStringLiteral("1440")},
                  {"w:bottom", QStringLiteral("1440")},
                  {"w:left", QStringLiteral("1440")},
                  {"w:header", QStringLiteral("720")},
                  {"w:footer", QStringLiteral("720")},
                  {"w:gutter", QStringLiteral("0")}});
    w.writeEndElement();
    w.writeEndElement();  // w:body
    w.writeEndElement();  // w:document
    w.writeEndDocument();
}

bool zipWordPackage(const QString& path, const QByteArray& documentXml, std::uint32_t level) {
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (zip == nullptr) return false;
    const bool added =
        addPart(zip, "[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1, level) &&
        addPart(zip, "_rels/.rels", kPackageRelationships, sizeof kPackageRelationships - 1, level) &&
        addPart(zip, "word/document.xml", documentXml.constData(), static_cast<size_t>(documentXml.size()),
                level) &&
        addPart(zip, "word/_rels/document.xml.rels", kDocumentRelationships,
                sizeof kDocumentRelationships - 1, level);
    // Nothing is written to path before zip_close(), so a part that could not be added leaves an
    // existing file alone. A failed zip_close() keeps the handle open, and zip_discard() then
    // frees it.
    if (!added || zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

QByteArray documentPart(const QString& path) {
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (zip == nullptr) return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(zip, "word/document.xml", 0, &stat) == 0) {
        bytes.resize(static_cast<qsizetype>(stat.size));
        zip_file_t* file = zip_fopen(zip, "word/document.xml", 0);
        // A short read is treated like a failed open: the array is cleared, so the caller gets the
        // whole part or nothing.
        if (file == nullptr ||
            zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            bytes.clear();
        if (file != nullptr) zip_fclose(file);
    }
    // Nothing was changed, so the archive is dropped without a write.
    zip_discard(zip);
    return bytes;
}
