#pragma once

// The XML of a Word package, written with QXmlStreamWriter from the document's data.

#include "platform/word/WordModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QXmlStreamWriter>

#include <vector>

namespace word_detail {

void writeRow(QXmlStreamWriter& writer, const RowData& row, const DocumentState& document);

// The main document part, in pieces that are not copied into one: the XML written here, and between
// its pieces the rows that each table wrote out as it grew (those stay owned by the tables).
struct DocumentXml {
    std::vector<QByteArray> written;
    std::vector<QByteArrayView> pieces;
};
DocumentXml documentXml(const DocumentState& document);

QByteArray contentTypesXml(const DocumentState& document);
QByteArray packageRelationshipsXml();
QByteArray documentRelationshipsXml(const DocumentState& document);

// The package path of a picture's media file: "word/media/image1.png" and so on.
QString mediaPath(const PictureData& picture);

}  // namespace word_detail
