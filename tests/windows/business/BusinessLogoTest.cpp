/*
 * Follows a business logo from the chosen file through the preview to the bytes in the database.
 * The window tests queue a file name in the recorder before they press btnChooseLogo, as the file
 * dialog gets its answer from there, and read the outcome with readStoredProfile() after btnSave
 * or btnClose. Until btnSave is pressed, choosing or clearing changes only what the window shows.
 * The preview's geometry and drawing are also tested directly, without a window.
 */
#include "tests/windows/business/BusinessWindowFixture.h"

#include "platform/prompts/widgets/WidgetPrompts.h"
#include "windows/business/LogoImage.h"

#include <QFile>
#include <QImageReader>

namespace {

// Every PNG file opens with these eight bytes, so finding them shows that the logo was stored as
// PNG even when a JPEG or BMP was chosen.
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
const QString kLogoPrefix = QStringLiteral("Unable to load the selected logo image: ");

// Lowers the image reader's allocation limit for one case and puts the old limit back afterwards.
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : previous_(QImageReader::allocationLimit()) {
        // 0 must not be passed on: to QImageReader it means no limit at all, which would switch
        // the check off instead of leaving it alone.
        if (megabytes > 0) QImageReader::setAllocationLimit(megabytes);
    }
    // The limit holds for every image reader in the process, so one left lowered would make later
    // tests fail on large pictures.
    ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }

private:
    int previous_;
};

// The thresholds leave room for JPEG, which shifts pure colours slightly.
bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}
// No tolerance here: white is the background of the preview, which no lossy format has touched.
bool isWhite(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

}  // namespace

TEST_F(BusinessWindowTest, ChosenPictureIsKeptAsPngOfTheSameSize) {
    const struct {
        const char* fileName;
        const char* format;
        bool lossless;
    } cases[] = {
        {"mark.png", "PNG", true},
        {"photo.JPEG", "JPEG", false},
        {"art.bmp", "BMP", true},
    };
    for (const auto& c : cases) {
        const QString path =
            writeImageFile(QString::fromUtf8(c.fileName), twoColourImage({40, 30}), c.format);
        BusinessInfoWindow* w = openWindow();
        rec->setNextFileName(path);
        press(w, "btnChooseLogo");
        EXPECT_FALSE(preview(w).isNull()) << c.fileName;
        press(w, "btnSave");

        const StoredProfile p = readStoredProfile();
        // The stored name is the same for all three cases, whatever the chosen file was called.
        EXPECT_EQ(p.logoFileName, "business-logo.png") << c.fileName;
        EXPECT_TRUE(p.logo.startsWith(kPngSignature)) << c.fileName;
        const QImage stored = QImage::fromData(p.logo, "PNG");
        // A picture that could not be decoded has size 0 x 0 and stops the test here, before
        // pixels outside it are read.
        ASSERT_EQ(stored.size(), QSize(40, 30)) << c.fileName;
        // Red near the left edge and blue near the right one, so a mirrored picture fails as well
        // as a recoloured one.
        EXPECT_TRUE(isRed(stored.pixel(5, 15))) << c.fileName;
        EXPECT_TRUE(isBlue(stored.pixel(34, 15))) << c.fileName;
        if (c.lossless) {
            EXPECT_EQ(stored.pixel(0, 0), qRgb(255, 0, 0)) << c.fileName;
        }
    }
    EXPECT_TRUE(rec->messages.isEmpty());

    // The dialog offers PNG, then JPEG with both its extensions, then BMP.
    ASSERT_FALSE(rec->fileRequests.isEmpty());
    EXPECT_EQ(WidgetPrompts::filterText(rec->fileRequests.first().types),
              "image/png (*.png);;image/jpeg (*.jpg *.jpeg);;image/bmp (*.bmp)");
}

TEST_F(BusinessWindowTest, ChoosingTwiceKeepsTheSecondAndCloseKeepsTheStoredLogo) {
    BusinessInfoWindow* w = openWindow();
    // Two answers are queued, one for each press. The sizes 10 x 10 and 24 x 12 tell which picture
    // was kept.
    rec->setNextFileName(writeImageFile(QStringLiteral("a.png"), twoColourImage({10, 10}), "PNG"));
    rec->setNextFileName(writeImageFile(QStringLiteral("b.bmp"), twoColourImage({24, 12}), "BMP"));
    press(w, "btnChooseLogo");
    press(w, "btnChooseLogo");
    press(w, "btnSave");
    EXPECT_EQ(QImage::fromData(readStoredProfile().logo).size(), QSize(24, 12));

    w = openWindow();
    rec->setNextFileName(writeImageFile(QStringLiteral("c.png"), twoColourImage({7, 7}), "PNG"));
    press(w, "btnChooseLogo");
    press(w, "btnClose");
    EXPECT_EQ(QImage::fromData(readStoredProfile().logo).size(), QSize(24, 12));
}

TEST_F(BusinessWindowTest, UnusableChoiceKeepsThePreviousLogo) {
    const QByteArray oldLogo = encodedPicture(twoColourImage({20, 10}), "PNG");
    // Cut to 40 bytes below, it still has the signature (8 bytes) and the header chunk (25), so it
    // starts like a proper PNG and breaks off before the picture is complete.
    const QByteArray validPng = encodedPicture(twoColourImage({64, 64}), "PNG");
    const struct {
        const char* what;
        QByteArray fileContent;  // written to the chosen file unless null
        bool cancel;
        int allocationLimitMb;  // 0 leaves the reader's limit alone
        const char* cause;      // what the message says after the prefix, when it is known
    } cases[] = {
        {"cancelled dialog", {}, true, 0, nullptr},
        {"text file", "just some words, no picture", false, 0, nullptr},
        {"truncated png", validPng.left(40), false, 0, nullptr},
        {"missing file", {}, false, 0, nullptr},
        {"too large to allocate", encodedPicture(twoColourImage({1200, 1200}), "PNG"), false, 1,
         "The picture is too large to open: 1200 × 1200 pixels."},
    };
    for (const auto& c : cases) {
        // Each case starts again from the same logo. Its name differs from the business-logo.png
        // given to newly chosen pictures, so a needless replacement would show in the name too.
        QuorrelDB::OverwriteBusinessProfile("Elm", "", "", "", "", oldLogo, "old.png");
        rec->messages.clear();
        BusinessInfoWindow* w = openWindow();
        const QImage before = preview(w);
        // Two null previews would also compare equal, and the check after the failed choice would
        // prove nothing.
        ASSERT_FALSE(before.isNull());

        const QString path = db.file(QStringLiteral("chosen.png"));
        // The cases share one path. Without this the missing-file case would find the truncated
        // PNG of the case before it.
        QFile::remove(path);
        if (!c.fileContent.isNull()) {
            // The file object closes at the end of this block, so its content is on disk before
            // the window reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.fileContent);
        }
        rec->setNextFileName(c.cancel ? QString() : path);
        {
            // Even at 3 bytes a pixel, 1200 x 1200 needs 4,320,000 bytes, well over the 1 MB set
            // for that case. The block puts the old limit back right after the press, so saving
            // runs under the usual one.
            AllocationLimit limit(c.allocationLimitMb);
            press(w, "btnChooseLogo");
        }

        if (c.cancel) {
            EXPECT_TRUE(rec->messages.isEmpty());
        } else {
            ASSERT_EQ(rec->messages.size(), 1) << c.what;
            EXPECT_TRUE(rec->messages[0].startsWith(kLogoPrefix)) << c.what;
            EXPECT_GT(rec->messages[0].size(), kLogoPrefix.size()) << c.what << ": the cause is missing";
            // Only a picture too large says so; a damaged one must not be blamed on its size.
            if (c.cause != nullptr) {
                EXPECT_EQ(rec->messages[0], kLogoPrefix + QString::fromUtf8(c.cause));
            } else {
                EXPECT_FALSE(rec->messages[0].contains(QStringLiteral("too large"))) << c.what;
            }
        }
        EXPECT_TRUE(windowIsOpen());
        EXPECT_EQ(preview(w), before) << c.what;
        // Saving shows what the preview cannot: that the failed choice left neither bytes nor a
        // file name behind to be stored.
        press(w, "btnSave");
        const StoredProfile p = readStoredProfile();
        EXPECT_EQ(p.logo, oldLogo) << c.what;
        EXPECT_EQ(p.logoFileName, "old.png") << c.what;
    }
}

TEST_F(BusinessWindowTest, ClearLogoStoresEmptyBytesOnlyWhenSaved) {
    const QByteArray logo = encodedPicture(twoColourImage({20, 10}), "PNG");
    QuorrelDB::OverwriteBusinessProfile("Elm", "", "", "", "", logo, "business-logo.png");

    BusinessInfoWindow* w = openWindow();
    press(w, "btnClearLogo");
    EXPECT_TRUE(preview(w).isNull());
    press(w, "btnClose");
    EXPECT_EQ(readStoredProfile().logo, logo);

    w = openWindow();
    // The reopened window shows the stored logo again, so the clearing given up with btnClose has
    // left no trace.
    EXPECT_FALSE(preview(w).isNull());
    press(w, "btnClearLogo");
    press(w, "btnSave");
    const StoredProfile p = readStoredProfile();
    EXPECT_EQ(p.logoType, "blob") << "an empty logo must be stored as empty bytes, never NULL";
    EXPECT_TRUE(p.logo.isEmpty());
    EXPECT_EQ(p.logoFileName, "");
}

TEST(LogoPreviewRect, FitsTheLogoIntoTheBoxCentred) {
    // The scale is the smaller of 150 / width and 96 / height. For 1000 x 500 that is 0.15, not
    // 0.192, which gives 150 x 75 and y = (96 - 75) / 2 = 10.5. For 96 x 150 it is 0.64, which
    // gives 61.44 x 96 and x = 44.28. Small logos are enlarged: 1 x 1 becomes 96 x 96.
    const struct {
        QSize logo;
        QRectF expected;
    } cases[] = {
        {{1000, 500}, {0, 10.5, 150, 75}},  {{50, 20}, {0, 18, 150, 60}},  {{300, 300}, {27, 0, 96, 96}},
        {{96, 150}, {44.28, 0, 61.44, 96}}, {{300, 192}, {0, 0, 150, 96}}, {{1, 1}, {27, 0, 96, 96}},
    };
    for (const auto& c : cases) {
        const QRectF r = logoPreviewRect(c.logo, {150, 96});
        // Values such as 61.44 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.logo.width() << "x" << c.logo.height();
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << c.logo.width() << "x" << c.logo.height();
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.logo.width() << "x" << c.logo.height();
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.logo.width() << "x" << c.logo.height();
    }
}

TEST(LogoPreviewPicture, KeepsItsLayoutOnHighResolutionScreens) {
    QImage wide(1000, 500, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QImage preview = logoPreviewPicture(wide, {150, 96}, 2.0);
    EXPECT_EQ(preview.size(), QSize(300, 192));
    EXPECT_EQ(preview.deviceIndependentSize(), QSizeF(150, 96));
    // pixel() counts device pixels, twice the layout's. The logo's 10.5 to 85.5 becomes rows 21 to
    // 171, so rows 10 and 182 are white and row 24 is red.
    EXPECT_TRUE(isWhite(preview.pixel(150, 10)));
    EXPECT_TRUE(isRed(preview.pixel(0, 24)));
    EXPECT_TRUE(isWhite(preview.pixel(150, 182)));
}

TEST_F(BusinessWindowTest, PreviewShowsWideAndTallLogosOnWhite) {
    QImage wide(1000, 500, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage tall(96, 150, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    BusinessInfoWindow* w = openWindow();

    rec->setNextFileName(writeImageFile(QStringLiteral("wide.png"), wide, "PNG"));
    press(w, "btnChooseLogo");
    QImage shown = preview(w);
    ASSERT_EQ(shown.size(), QSize(150, 96));
    // Drawn 150 x 75 from y 10.5: white bands above and below.
    EXPECT_TRUE(isWhite(shown.pixel(75, 5)));
    // Rows 10 and 85 are only half covered and may be blended, so the checks use 12 and 84.
    EXPECT_TRUE(isRed(shown.pixel(0, 12)));
    EXPECT_TRUE(isRed(shown.pixel(149, 84)));
    EXPECT_TRUE(isWhite(shown.pixel(75, 90)));

    rec->setNextFileName(writeImageFile(QStringLiteral("tall.bmp"), tall, "BMP"));
    // The second choice has to replace the preview at once, with no btnSave in between.
    press(w, "btnChooseLogo");
    shown = preview(w);
    ASSERT_EQ(shown.size(), QSize(150, 96));
    // Drawn 61.44 x 96 from x 44.28: white bands left and right.
    EXPECT_TRUE(isWhite(shown.pixel(40, 48)));
    // Columns 44 and 105 are only partly covered, as 44.28 + 61.44 = 105.72, so 46 and 104 are
    // checked, in the top and bottom rows that the logo must reach.
    EXPECT_TRUE(isBlue(shown.pixel(46, 0)));
    EXPECT_TRUE(isBlue(shown.pixel(104, 95)));
    EXPECT_TRUE(isWhite(shown.pixel(108, 48)));
}
