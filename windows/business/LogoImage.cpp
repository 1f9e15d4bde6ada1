#include "windows/business/LogoImage.h"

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

}  // namespace

DecodedLogo decodeLogoFile(const QString& path) {
    // The reader refuses pictures beyond its allocation limit with an error of its own instead of
    // trying to allocate them, so a huge or forged file ends here rather than exhausting memory.
    QImageReader reader(path);
    QImage picture;
    if (!reader.read(&picture)) throw LogoImageError(causeText(reader.errorString()));
    QByteArray png = encodePng(picture);
    return {std::move(picture), std::move(png)};
}

QRectF logoPreviewRect(QSize logo, QSize box) {
    if (logo.isEmpty()) return {};
    const double widthRatio = static_cast<double>(box.width()) / logo.width();
    const double heightRatio = static_cast<double>(box.height()) / logo.height();
    const double scale = heightRatio < widthRatio ? heightRatio : widthRatio;
    const double width = logo.width() * scale;
    const double height = logo.height() * scale;
    return {(box.width() - width) * 0.5, (box.height() - height) * 0.5, width, height};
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
