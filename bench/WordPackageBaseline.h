#pragma once

// The least a program could do to write the inventory Word document: its document XML written with
// QXmlStreamWriter into one array, zipped with libzip alone. The Word benchmarks time the program's
// writer and its export against it, after making sure that both write the same document XML.

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

#include <cstdint>

// The document as the Word writer writes it for a workshop without a logo, up to the table's rows:
// an empty first paragraph, `header` as one left-aligned paragraph (its lines split by breaks), and
// a bordered five-column table with its heading row.
void beginInventoryXml(QXmlStreamWriter& w, const QString& header);
// One cell of a table row; the row's own w:tr element is the caller's.
void writeCell(QXmlStreamWriter& w, const QString& text);
// The end of the table, the closing paragraph and the page setup.
void endInventoryXml(QXmlStreamWriter& w);

// Writes the package of `documentXml` to `path` with every part deflated at `level` (the writer
// uses 6). False when libzip fails.
bool zipWordPackage(const QString& path, const QByteArray& documentXml, std::uint32_t level);

// word/document.xml of the package at `path`; empty when it cannot be read.
QByteArray documentPart(const QString& path);
