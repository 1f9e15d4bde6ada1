#include "windows/business/LogoImage.h"

#include "platform/pictures/PictureFit.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {

std::string causeText(const QString& message) {
    return message.toUtf8().toStdString();
}

QByteArray encodePng(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly)) throw LogoImageError(causeText(buffer.errorString()));
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) throw LogoImageError(causeText(writer.errorString()));
    return png;
}

// Whether decoding a picture of this size and format needs more memory than the image reader allows.
// The reader then says only "Unable to read image data", as it does for a damaged file, so the size
// from the file's header tells what really went wrong.
bool beyondAllocationLimit(QSize size, QImage::Format format) {
    const int limitMb = QImageReader::allocationLimit();
    if (!size.isValid() || limitMb <= 0) return false;
    const int bitsPerPixel =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const double bytes = double(size.width()) * size.height() * bitsPerPixel / 8.0;
    return bytes > double(limitMb) * 1024 * 1024;
}

}  // namespace

DecodedLogo decodeLogoFile(const QString& path) {
    // The reader refuses pictures beyond its allocation limit with an error of its own instead of
    // trying to allocate them, so a huge or forged file ends here rather than exhausting memory.
    QImageReader reader(path);
    // Read from the header before decoding: a failed decode leaves the reader unable to tell them.
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    QImage picture;
    if (!reader.read(&picture)) {
        if (beyondAllocationLimit(size, format)) {
            throw LogoImageError(causeText(QStringLiteral("The picture is too large to open: %1 × %2 pixels.")
                                               .arg(size.width())
                                               .arg(size.height())));
        }
        throw LogoImageError(causeText(reader.errorString()));
    }
    QByteArray png = encodePng(picture);
    return {std::move(picture), std::move(png)};
}

QRectF logoPreviewRect(QSize logo, QSize box) {
    if (logo.isEmpty()) return {};
    const QSizeF size = fittedSize(logo, box);
    return {(box.width() - size.width()) * 0.5, (box.height() - size.height()) * 0.5, size.width(),
            size.height()};
}

QImage logoPreviewPicture(const QImage& logo, QSize box, qreal pixelRatio) {
    if (pixelRatio < 1.0) pixelRatio = 1.0;
    QImage preview((QSizeF(box) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (preview.isNull()) return preview;
    // The painter works in the box's own units; the ratio only adds pixels.
    preview.setDevicePixelRatio(pixelRatio);
    preview.fill(Qt::white);
    QPainter painter(&preview);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(logoPreviewRect(logo.size(), box), logo, QRectF(logo.rect()));
    return preview;
}
