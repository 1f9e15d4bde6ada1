/*
 * Tests the About box, its version text, its licence button and the cache behind the donation
 * picture. The window tests fetch the one window through winAbout::instance(), click its controls
 * and read the outcome from the labels, the window states and the recorder installed by the
 * fixture. Windows waiting to be deleted go when flushDeletes() delivers the pending deletions, so
 * checks before and after that call see different states. The cache tests need no window and hand
 * CachedPicture loaders that count their calls.
 */
#include "AboutWindowFixture.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/FittingFont.h"
#include "windows/about/AboutTexts.h"
#include "windows/about/AboutValues.h"
#include "windows/about/DonationButton.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <stdexcept>

namespace {

// The label is looked up by object name, so lblLink here has to stay in step with the name the
// window gives it.
QLabel* linkLabel(winAbout* w) {
    return w->findChild<QLabel*>(QStringLiteral("lblLink"));
}

// The widest line of a control's text, in its own font.
qreal widestLine(const QWidget* control, const QString& text) {
    // Fractional metrics, so that a line slightly too wide is not rounded down into fitting.
    const QFontMetricsF metrics(control->font());
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// With one colour in every pixel, any pixel can be checked after scaling without working out where
// it came from.
QImage solidImage(int width, int height, QColor color) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

}  // namespace

TEST(AboutVersionText, WritesEveryNumberInFullWhateverTheLocale) {
    struct Case {
        qint64 major, minor, bug;
        const char* expected;
    };
    // 10000000000 does not fit into 32 bits, so the last case also shows that no number is
    // narrowed on its way into the text.
    const Case cases[] = {
        {1, 0, 0, "1.0.0"},
        {12, 3, 45, "12.3.45"},
        {12, 345, 6789, "12.345.6789"},
        {1234567, 0, 10000000000LL, "1234567.0.10000000000"},
    };
    // A locale with digit grouping must not slip separators into the version.
    const QLocale previous;
    // German groups digits with dots: 1234567 would become 1.234.567 and read like further parts
    // of the version.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case& c : cases) {
        EXPECT_EQ(versionText(c.major, c.minor, c.bug), QString::fromLatin1(c.expected)) << c.expected;
    }
    // The default locale belongs to the whole process, so later tests must find the old one. The
    // loop uses EXPECT, not ASSERT, so a wrong text does not skip this line.
    QLocale::setDefault(previous);
}

TEST_F(AboutWindowsTest, OpeningFillsTheLabelsAndFitsThePicture) {
    winAbout* w = winAbout::instance();
    EXPECT_TRUE(w->isHidden()) << "built hidden; the caller shows it";
    EXPECT_EQ(w->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(w->size(), QSize(234, 398));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    EXPECT_EQ(w->lblProgramName()->text(), QStringLiteral("Tesmor Quorrel"));
    EXPECT_EQ(w->lblVersionNumber()->text(), QStringLiteral("1.0.0"));
    const QString credits = w->lblCopywrite()->text();
    EXPECT_EQ(credits, QStringLiteral("Written by: Tesmor Quorrel developers\n"
                                      "Copywrite: December 2026\n"
                                      "Copywrite by: Tesmor Quorrel developers"));
    EXPECT_EQ(credits.count(QLatin1Char('\n')), 2);
    // Every text is readable in full in the room the window gives it: nothing cut off or wrapped away.
    for (const QLabel* label : {w->lblProgramName(), w->lblVersionNumber(), w->lblCopywrite()}) {
        // contentsRect() leaves out the frame and the contents margins, which the text cannot use.
        EXPECT_LE(widestLine(label, label->text()), label->contentsRect().width())
            << label->objectName().toStdString();
    }
    EXPECT_LE(widestLine(w->btnLicense(), w->btnLicense()->text()), w->btnLicense()->width() - 8);
    // The designed sizes, in pixels, where the text fits; the long credit lines may need a smaller one.
    EXPECT_EQ(w->lblProgramName()->font().pixelSize(), 20);
    EXPECT_EQ(w->lblVersionNumber()->font().pixelSize(), 16);
    // How far this text shrinks depends on the machine's fonts, so only the two bounds are
    // checked.
    EXPECT_LE(w->lblCopywrite()->font().pixelSize(), 12);
    EXPECT_GE(w->lblCopywrite()->font().pixelSize(), kSmallestFittingPixelSize);
    EXPECT_EQ(w->Button1()->font().pixelSize(), 12);
    EXPECT_TRUE(w->Button1()->font().bold());
    EXPECT_EQ(linkLabel(w)->text(), AboutValues::webDomain());
    EXPECT_TRUE(linkLabel(w)->font().underline());
    // The link has no designed size: it keeps the desktop's own.
    EXPECT_EQ(QFontInfo(linkLabel(w)->font()).pixelSize(), QFontInfo(QApplication::font()).pixelSize());

    // The shipped picture is twice the viewer's size; the viewer ends up with its own size.
    EXPECT_EQ(w->imgDonate()->size(), QSize(190, 105));
    EXPECT_EQ(w->imgDonate()->pixmap().size(), QSize(190, 105));
    // 190 x 105 is exactly half of this size; had the window scaled the cached picture in place,
    // that smaller size would come back here.
    EXPECT_EQ(donationButtonPicture().size(), QSize(380, 210)) << "the cached picture is not drawn into";
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(AboutWindowsTest, StretchesAnyPictureOverTheWholeViewer) {
    winAbout* w = winAbout::instance();
    const QSize viewer = w->imgDonate()->size();
    // All but 380 x 210 differ from the viewer's 190 x 105 in their proportions, so scaling that
    // kept the proportions would leave a margin. 1 x 1 is the smallest picture there can be.
    const QSize sources[] = {{95, 105}, {380, 210}, {400, 50}, {50, 400}, {1, 1}};
    for (const QSize& s : sources) {
        const QImage source = solidImage(s.width(), s.height(), Qt::red);
        w->imgDonate()->setPixmap(QPixmap::fromImage(source));
        // Called by hand so that the fitting runs on the picture just set; building the window has
        // already dealt with the shipped one.
        w->Event_Opening();
        const QImage shown = w->imgDonate()->pixmap().toImage();
        // The far corner read below, (189, 104), lies inside the picture only if the sizes agree,
        // hence ASSERT.
        ASSERT_EQ(shown.size(), viewer) << s.width() << "x" << s.height();
        // Stretched, not fitted: the corners are covered too, so no margin was left.
        for (const QPoint corner : {QPoint(0, 0), QPoint(viewer.width() - 1, viewer.height() - 1)}) {
            EXPECT_EQ(shown.pixelColor(corner), QColor(Qt::red)) << s.width() << "x" << s.height();
        }
        EXPECT_EQ(source.size(), s);
    }
}

TEST_F(AboutWindowsTest, EmptyViewerStaysEmptyAndStillOpensTheDonationPage) {
    winAbout* w = winAbout::instance();
    w->show();
    w->imgDonate()->setPixmap(QPixmap());
    // The label is overwritten first, so finding the real name again proves that Event_Opening()
    // did its work although there was no picture to stretch.
    w->lblProgramName()->setText(QStringLiteral("Program Name"));
    w->Event_Opening();
    EXPECT_TRUE(w->imgDonate()->pixmap().isNull());
    EXPECT_EQ(w->lblProgramName()->text(), QStringLiteral("Tesmor Quorrel"));
    QTest::mouseClick(w->imgDonate(), Qt::LeftButton);
    EXPECT_EQ(rec->openedUrls, QList<QUrl>{QUrl(AboutValues::donationPageUrl())});
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(AboutWindowsTest, OkHidesAndTheNextRequestShowsTheSameWindow) {
    winAbout* w = winAbout::instance();
    w->show();
    const QString version = w->lblVersionNumber()->text();
    QTest::mouseClick(w->Button1(), Qt::LeftButton);
    EXPECT_TRUE(w->isHidden());
    // Delivers any deletion the click may have asked for. The window is then found again because
    // it was kept, not because its deletion was still waiting.
    flushDeletes();

    winAbout* again = winAbout::instance();
    EXPECT_EQ(again, w);
    again->show();
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->lblVersionNumber()->text(), version);
    EXPECT_EQ(again->imgDonate()->pixmap().size(), QSize(190, 105));
    EXPECT_EQ(winAbout::instance(), w) << "asking while visible makes no second window";
}

TEST_F(AboutWindowsTest, LinkAndPictureHandTheirAddressesToTheBrowser) {
    winAbout* w = winAbout::instance();
    w->show();
    QTest::mouseClick(linkLabel(w), Qt::LeftButton, {}, QPoint(3, 3));
    // (180, 100) is close to the far corner of the 190 x 105 picture, and the click after it,
    // given no position, lands in the middle. Both spots have to answer.
    QTest::mouseClick(w->imgDonate(), Qt::LeftButton, {}, QPoint(180, 100));
    QTest::mouseClick(w->imgDonate(), Qt::LeftButton);
    // The addresses are written out rather than taken from AboutValues, so a change there is
    // noticed here. Comparing whole lists also fixes the order and allows one page for each click.
    const QList<QUrl> expected{QUrl(QStringLiteral("https://tesmorquorrel.example/")),
                               QUrl(QStringLiteral("https://tesmorquorrel.example/donate")),
                               QUrl(QStringLiteral("https://tesmorquorrel.example/donate"))};
    EXPECT_EQ(rec->openedUrls, expected);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(winAbout::instance(), w);
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(AboutWindowsTest, LicenseButtonReusesTheOpenLicenceWindowAndBuildsANewOneAfterOk) {
    winAbout* about = winAbout::instance();
    about->show();
    ASSERT_EQ(winLicense::existingInstance(), nullptr);

    QTest::mouseClick(about->btnLicense(), Qt::LeftButton);
    // A QPointer turns null when its window is deleted, which is how the discarding is seen
    // further down; a plain pointer would keep the old address.
    QPointer<winLicense> first = winLicense::existingInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->txtLicense()->toPlainText(), licenseAgreementText());

    // Typing changes what is shown; asking again brings the same window with the edit.
    QTest::keyClicks(first->txtLicense(), QStringLiteral("EDITED "));
    QTest::mouseClick(about->btnLicense(), Qt::LeftButton);
    EXPECT_EQ(winLicense::existingInstance(), first.data());
    // contains() leaves open where in the text the cursor stood when the keys arrived.
    EXPECT_TRUE(first->txtLicense()->toPlainText().contains(QStringLiteral("EDITED ")));
    EXPECT_TRUE(about->isVisible());

    // OK on the About box leaves the licence window open.
    QTest::mouseClick(about->Button1(), Qt::LeftButton);
    EXPECT_TRUE(about->isHidden());
    EXPECT_TRUE(first->isVisible());

    QTest::mouseClick(first->btnOK(), Qt::LeftButton);
    // existingInstance() must answer null even before the deletion is delivered, so that a request
    // made in between does not get a window about to vanish.
    EXPECT_EQ(winLicense::existingInstance(), nullptr);
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "the closed licence window is discarded";
    EXPECT_EQ(winAbout::existingInstance(), about) << "closing the licence leaves the About box alone";

    about->show();
    QTest::mouseClick(about->btnLicense(), Qt::LeftButton);
    // The new window may get the freed address of the first, so it is judged by its text, which
    // must be the agreement without the typed word.
    winLicense* second = winLicense::existingInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->txtLicense()->toPlainText(), licenseAgreementText());
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST(CachedPicture, LoadsUntilAPictureComesAndThenKeepsIt) {
    int loads = 0;
    // One answer for each load: two failures, then the 4 x 2 picture to be kept. The 8 x 8 one
    // must stay unused; it lets an unwanted fourth load fail on the checks instead of running off
    // the list.
    QList<QImage> answers{QImage(), QImage(), solidImage(4, 2, Qt::blue), solidImage(8, 8, Qt::green)};
    CachedPicture cache([&] { return answers.at(loads++); });

    EXPECT_TRUE(cache.get().isNull());
    EXPECT_TRUE(cache.get().isNull());
    EXPECT_EQ(loads, 2) << "a load that gave none is tried again";
    const QImage first = cache.get();
    EXPECT_EQ(first.size(), QSize(4, 2));
    const QImage second = cache.get();
    EXPECT_EQ(loads, 3) << "a loaded picture is never loaded again";
    // Copies of a QImage share a cacheKey until one of them is changed, so equal keys mean the
    // same pixel data.
    EXPECT_EQ(second.cacheKey(), first.cacheKey()) << "the same picture, not a copy";
}

TEST(CachedPicture, LoaderErrorReachesTheCallerAndTheNextCallLoadsAgain) {
    int loads = 0;
    CachedPicture cache([&] {
        // loads is raised before the exception leaves, so the first call throws at 0 and the
        // second finds 1 and gives a picture.
        if (loads++ == 0) throw std::runtime_error("resource unreadable");
        return solidImage(3, 3, Qt::blue);
    });
    EXPECT_THROW(cache.get(), std::runtime_error);
    EXPECT_EQ(cache.get().size(), QSize(3, 3));
    EXPECT_EQ(loads, 2);
}

TEST(DonationButtonPicture, ShipsWithTheProgramAndIsHandedOutFromTheCache) {
    const QImage a = donationButtonPicture();
    // Null images have equal cache keys too, so without this check the comparison below could pass
    // with no picture at all.
    ASSERT_FALSE(a.isNull()) << "the picture is missing from the resources";
    EXPECT_EQ(donationButtonPicture().cacheKey(), a.cacheKey());
}
