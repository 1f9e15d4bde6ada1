#pragma once

// Pictures as the business profile stores a logo: the bytes of an encoded image.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

// `format` is an image format name of Qt's ("PNG", "JPEG").
inline QByteArray encodedPicture(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A logo of speckles, which do not compress: about 5.7 KB of PNG, more than the 4 KiB a working file's
// stream of the spreadsheet library holds, so that the picture's working file is written and read in
// more than one block, and more than the room a nearly full disk has left in some cases.
inline QByteArray speckledLogo() {
    QImage image(44, 42, QImage::Format_RGB32);
    QRandomGenerator speckles(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, speckles.generate() | 0xFF000000u);
    }
    return encodedPicture(image, "PNG");
}
