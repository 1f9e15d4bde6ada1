#include "platform/widgets/FittingFont.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>

QFont fittingFont(QFont font, const QString& text, qreal room) {
    constexpr qreal kSmallestPointSize = 7.0;
    const auto widestLine = [&text](const QFont& f) {
        const QFontMetricsF metrics(f);
        qreal widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    };
    while (widestLine(font) > room && font.pointSizeF() > kSmallestPointSize) {
        font.setPointSizeF(std::max(kSmallestPointSize, font.pointSizeF() - 0.5));
    }
    return font;
}
