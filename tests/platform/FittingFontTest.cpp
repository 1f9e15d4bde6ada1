// A caption keeps its designed size where it fits and shrinks only as far as it must, down to a floor.
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/FittingFont.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>

namespace {

qreal widestLine(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

}  // namespace

TEST(FittingFont, ShrinksACaptionOnlyAsFarAsItMust) {
    const QFont designed = designedFont(12, Weight::Bold);
    const QString caption = QStringLiteral("Export Low Stock");
    const QString twoLines = QStringLiteral("Tools\nExport Low Stock");
    const qreal natural = widestLine(designed, caption);
    struct Case {
        const char* what;
        QString text;
        qreal room;
    };
    const Case cases[] = {
        {"room to spare", caption, natural + 30},
        {"exactly enough", caption, natural},
        {"a little short", caption, natural - 8},
        {"well short", caption, natural * 0.85},
        {"the widest of two lines decides", twoLines, natural - 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFont fitted = fittingFont(designed, c.text, c.room);
        EXPECT_EQ(fitted.family(), designed.family());
        EXPECT_TRUE(fitted.bold());
        if (c.room >= natural) {
            EXPECT_EQ(fitted.pixelSize(), 12) << "a caption that fits is not shrunk";
            continue;
        }
        EXPECT_LT(fitted.pixelSize(), 12);
        EXPECT_LE(widestLine(fitted, c.text), c.room);
        // No smaller than it must be: one pixel more would not fit.
        QFont larger = fitted;
        larger.setPixelSize(fitted.pixelSize() + 1);
        EXPECT_GT(widestLine(larger, c.text), c.room);
    }
}

TEST(FittingFont, NeverGoesBelowTheReadableFloor) {
    const QFont fitted = fittingFont(designedFont(12), QStringLiteral("Export Inventory"), 5);
    EXPECT_EQ(fitted.pixelSize(), kSmallestFittingPixelSize);
    // A font already smaller than the floor is not made larger.
    EXPECT_EQ(fittingFont(designedFont(7), QStringLiteral("Export Inventory"), 5).pixelSize(), 7);
}
