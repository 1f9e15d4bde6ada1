// The business header block at the top of every workbook: name, address, contact line and title in
// column A, and the stored logo at H1.
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <QCryptographicHash>

#include <optional>

namespace {

constexpr qint64 kEmuPerPixel = 9525;

// A picture file that says it has 96 pixels an inch, at which the writer shows each pixel as one of
// the sheet's pixels (it honours the resolution a file states).
QByteArray pictureAt96Dpi(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return encodedPicture(image, format);
}

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

}  // namespace

class XlsxSheetHeaderTest : public ExportTest {
protected:
    // The header of a receipt with no items: the quickest workbook that shows it.
    openpyxl::Sheet writeHeaderOnly(const QString& name) {
        VectorList none;
        EXPECT_TRUE(exporter.ExportReceiptXLSX(none, 0, doc(name)));
        return openpyxl::read(doc(name));
    }
};

// Rows 1 to 6 hold the name and the title in bold, the address (whole, line ends and all) and the
// contact line plain, and rows 4 and 6 nothing. An empty address or contact line leaves its row
// empty; nothing moves up.
TEST_F(XlsxSheetHeaderTest, BusinessTextsAndTitle) {
    struct Case {
        const char* what;
        std::optional<QStringList> profile;  // name, address, phone; none: a fresh database's
        QList<QJsonArray> rows;
    };
    const Case cases[] = {
        {"fresh database", std::nullopt, {{"Your Business Name"}, {}, {}, {}, {"Receipt"}, {}}},
        {"full profile",
         QStringList{"Ashwood Studio", "12 Mill Lane\nKettering", "555-0100"},
         {{"Ashwood Studio"}, {"12 Mill Lane\nKettering"}, {"Phone: 555-0100"}, {}, {"Receipt"}, {}}},
        {"nothing but a phone",
         QStringList{"", "", "555-0100"},
         {{QJsonValue::Null}, {}, {"Phone: 555-0100"}, {}, {"Receipt"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.profile) setBusinessProfile((*c.profile)[0], (*c.profile)[1], (*c.profile)[2]);
        const openpyxl::Sheet sheet = writeHeaderOnly(QString("%1.xlsx").arg(c.what));
        for (int row = 1; row <= 6; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(sheet.values(row), c.rows[row - 1]);
            if (const openpyxl::Cell* cell = sheet.cell(row, 1)) {
                EXPECT_EQ(cell->bold, row == 1 || row == 5);
                EXPECT_EQ(cell->border, QString());
            }
        }
        EXPECT_TRUE(sheet.pictures.isEmpty());
        EXPECT_EQ(sheet.values(7), (QJsonArray{"Project", "Unit Price", "Units", "Total"}));
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A stored logo goes in as stored (a JPEG stays JPEG), its corner 10 by 4 pixels into H1, at half its
// size. Bytes that are no picture are left out without a message.
TEST_F(XlsxSheetHeaderTest, LogoAtH1AsStored) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString fileName;
        bool shown;
        qint64 width, height;  // pixels of the picture itself
    };
    const Case cases[] = {
        {"png", pictureAt96Dpi("PNG", 40, 20), "logo.png", true, 40, 20},
        {"jpeg", pictureAt96Dpi("JPEG", 60, 30), "logo.jpg", true, 60, 30},
        {"no picture", QByteArray("these bytes are no picture"), "logo.png", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        QuorrelDB::OverwriteBusinessProfile("Ashwood Studio", "", "", "", "", c.bytes, c.fileName);
        const openpyxl::Sheet sheet = writeHeaderOnly(QString("%1.xlsx").arg(c.what));
        EXPECT_EQ(sheet.values(1), QJsonArray{"Ashwood Studio"});
        if (!c.shown) {
            EXPECT_TRUE(sheet.pictures.isEmpty());
            continue;
        }
        ASSERT_EQ(sheet.pictures.size(), 1);
        const openpyxl::Picture& p = sheet.pictures[0];
        EXPECT_EQ(p.sha256, sha256Hex(c.bytes));
        EXPECT_EQ(std::pair(p.column, p.row), std::pair(7, 0));
        EXPECT_EQ(p.columnOffset, 10 * kEmuPerPixel);
        EXPECT_EQ(p.rowOffset, 4 * kEmuPerPixel);
        // 3,780 dots a metre is 96.01 pixels an inch: within a pixel of half the size.
        EXPECT_NEAR(p.width, c.width / 2 * kEmuPerPixel, kEmuPerPixel);
        EXPECT_NEAR(p.height, c.height / 2 * kEmuPerPixel, kEmuPerPixel);
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}
