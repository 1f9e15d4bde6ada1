#include "platform/widgets/FittingFont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>

QFont fittingFont(QFont font, const QString& text, qreal room) {
    // A font given in points is measured in pixels from here on, as the designed fonts are.
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    const auto widestLine = [&text](const QFont& f) {
        const QFontMetricsF metrics(f);
        qreal widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    };
    while (widestLine(font) > room && font.pixelSize() > kSmallestFittingPixelSize) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}
