#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <stdexcept>

// A chosen logo file that could not be turned into a logo; the message tells the cause.
class LogoImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A logo file decoded into a picture, and the same picture encoded as one complete PNG file.
struct DecodedLogo {
    QImage picture;
    QByteArray png;
};

// Decodes a PNG, JPEG or BMP file at its full size and re-encodes it as PNG, whatever the file was.
// Throws LogoImageError with the image library's own explanation when the file cannot be read or
// decoded, or is larger than the image library is willing to allocate.
DecodedLogo decodeLogoFile(const QString& path);

// Where a logo of the given size lands in a preview box: scaled to touch two opposite edges (small
// logos are enlarged), proportions kept, centred in the other direction. Not rounded.
QRectF logoPreviewRect(QSize logo, QSize box);

// The preview picture: a white picture of the box's size with the logo drawn at logoPreviewRect.
// On a high-resolution screen it holds pixelRatio times as many pixels so the logo stays sharp.
QImage logoPreviewPicture(const QImage& logo, QSize box, qreal pixelRatio = 1.0);
