// The page header every PDF document opens each page with: the business texts on their baselines,
// the "Generated" line, and the logo fitted into its box at the top right.
#include "tests/export/ExportTestSupport.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// The header of a receipt with no items: the quickest document that shows it.
QString writeHeaderOnly(ExportManager& exporter, const QString& path) {
    VectorList none;
    EXPECT_TRUE(exporter.ExportReceiptPDF(none, 0, path));
    return path;
}

}  // namespace

class PdfPageHeaderTest : public ExportTest {};

TEST_F(PdfPageHeaderTest, TextsStandOnTheirBaselines) {
    struct Case {
        const char* what;
        QString name, address, phone;
        QList<Placed> atMargin;  // what starts at x 36, apart from the "Generated" line
    };
    const Case cases[] = {
        {"full profile, address on two lines",
         "Ashwood Studio",
         "12 Mill Lane\nKettering",
         "555-0100",
         {{1, 42, "Ashwood"}, {1, 58, "12"}, {1, 72, "Phone:"}, {1, 92, "Receipt"}}},
        {"no address or contact: their lines stay empty, nothing moves up",
         "Ashwood Studio",
         "",
         "",
         {{1, 42, "Ashwood"}, {1, 92, "Receipt"}}},
        {"no name", "", "", "555-0100", {{1, 72, "Phone:"}, {1, 92, "Receipt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setBusinessProfile(c.name, c.address, c.phone);
        const QString pdf = writeHeaderOnly(exporter, doc(QString("%1.pdf").arg(c.what)));
        const Read r = read(pdf, "Receipt");
        QList<Placed> atMargin = r.at(36);
        ASSERT_FALSE(atMargin.isEmpty());
        EXPECT_EQ(atMargin.takeLast(), (Placed{1, 106, "Generated"}));
        // The name is set at 18 points: its lower edge lies 1.8 times as far below its baseline.
        for (Placed& p : atMargin) {
            if (p.text == "Ashwood") p.baseline += r.descent - 1.8 * r.descent;
        }
        EXPECT_EQ(atMargin, c.atMargin);
    }
    // The line break of the address shows as a space between the two lines' words.
    EXPECT_TRUE(poppler::pageTexts(doc("full profile, address on two lines.pdf"))[0].contains(
        "12 Mill Lane Kettering"));
    EXPECT_TRUE(rec->messages.isEmpty());
}

// "Generated " is followed by the date and time in the user's locale, in one format style for both.
TEST_F(PdfPageHeaderTest, GeneratedLineCarriesTheCurrentDateAndTime) {
    QuorrelDB::OverwriteBusinessProfile("Ashwood", "", "555-0100", "ashwood.example", "mail@ashwood.example",
                                        {}, "");
    const QDateTime before = QDateTime::currentDateTime();
    const QStringList lines = poppler::pageTexts(writeHeaderOnly(exporter, doc("r.pdf")))[0].split('\n');
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(lines.contains("Phone: 555-0100 | Email: mail@ashwood.example | Web: ashwood.example"));
    // Whatever the locale's short format, the line shows one of the moments the export ran through.
    QStringList moments;
    for (QDateTime t = before.addSecs(-1); t <= after.addSecs(1); t = t.addSecs(1)) {
        moments << "Generated " + QLocale::system().toString(t, QLocale::ShortFormat);
    }
    const QStringList generated = lines.filter(QRegularExpression("^Generated "));
    ASSERT_EQ(generated.size(), 1);
    EXPECT_TRUE(moments.contains(generated[0].trimmed())) << generated[0].toStdString();
}

// A logo is scaled, up or down, to exactly 140 wide or exactly 60 high, whichever keeps it inside
// both, with its right edge 36 points from the page's and its top at 20. Rendered at 72 dpi, a pixel
// is a point: the logo's colour must fill that box and stop at its edges.
TEST_F(PdfPageHeaderTest, LogoIsFittedIntoItsBox) {
    struct Case {
        int width, height;
        QRectF drawn;
    };
    const Case cases[] = {
        {70, 30, {436, 20, 140, 60}},  {100, 100, {516, 20, 60, 60}}, {280, 60, {436, 20, 140, 30}},
        {1000, 50, {436, 20, 140, 7}}, {35, 15, {436, 20, 140, 60}},  {100, 30, {436, 20, 140, 42}},
    };
    const QColor logoColour(200, 40, 40);
    const auto isLogo = [&](const QImage& page, double x, double y) {
        const QColor c = page.pixelColor(qRound(x), qRound(y));
        return std::abs(c.red() - logoColour.red()) < 8 && std::abs(c.green() - logoColour.green()) < 8;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 x %2").arg(c.width).arg(c.height).toStdString());
        setBusinessProfile("A", "", "", pictureBytes(c.width, c.height));
        const QString pdf =
            writeHeaderOnly(exporter, doc(QString("logo-%1x%2.pdf").arg(c.width).arg(c.height)));
        const QList<poppler::Image> images = poppler::images(pdf);
        ASSERT_EQ(images.size(), 1);
        EXPECT_EQ(images[0].width, c.width);  // the picture itself, not a scaled copy
        EXPECT_EQ(images[0].height, c.height);

        const QImage page = poppler::render(pdf, 1);
        ASSERT_EQ(page.size(), QSize(612, 792));
        const QRectF& box = c.drawn;
        EXPECT_TRUE(isLogo(page, box.center().x(), box.center().y()));
        EXPECT_TRUE(isLogo(page, box.left() + 1, box.top() + 1));
        EXPECT_TRUE(isLogo(page, box.right() - 1.5, box.bottom() - 1.5));
        EXPECT_FALSE(isLogo(page, box.left() - 2, box.center().y()));
        EXPECT_FALSE(isLogo(page, box.right() + 1.5, box.center().y()));
        EXPECT_FALSE(isLogo(page, box.center().x(), box.top() - 2));
        EXPECT_FALSE(isLogo(page, box.center().x(), box.bottom() + 1.5));
    }
    EXPECT_TRUE(rec->messages.isEmpty());
}

// The logo is decoded once per document and that one picture drawn on every page, so a long list
// embeds it once, not once per page. A stored logo that is no picture is simply left out.
TEST_F(PdfPageHeaderTest, LogoIsEmbeddedOncePerDocument) {
    addMaterials(60);  // three pages
    setBusinessProfile("A", "", "", pictureBytes(120, 40));
    exporter.ExportInventoryStatusPDF(doc("with logo.pdf"));
    const QList<poppler::Image> images = poppler::images(doc("with logo.pdf"));
    ASSERT_EQ(images.size(), 3);
    for (const poppler::Image& image : images) EXPECT_EQ(image.object, images[0].object) << image.page;
    EXPECT_EQ(images[2].page, 3);

    setBusinessProfile("A", "", "", "not a picture at all");
    exporter.ExportInventoryStatusPDF(doc("broken logo.pdf"));
    EXPECT_TRUE(poppler::images(doc("broken logo.pdf")).isEmpty());
    EXPECT_EQ(poppler::info(doc("broken logo.pdf")).pages, 3);
    EXPECT_TRUE(rec->messages.isEmpty());
}
