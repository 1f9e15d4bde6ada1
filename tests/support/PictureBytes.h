#pragma once

// Pictures as the business profile stores a logo: the bytes of an encoded image.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// `format` is an image format name of Qt's ("PNG", "JPEG").
inline QByteArray encodedPicture(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
