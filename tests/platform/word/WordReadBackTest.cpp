// Documents of every feature the exports use, read back by an independent reader: python-docx, run
// as the system's Python by the script beside this file.
#include "platform/word/WordDocument.h"
#include "tests/support/PictureBytes.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Enough rows for their XML to take more than one of the blocks in which a table keeps its rows.
constexpr int kDataRows = 6000;

QByteArray pictureBytes(const char* format) {
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encodedPicture(image, format);
}

QString materialName(int row) {
    return QStringLiteral("Material %1").arg(row, 4, 10, QLatin1Char('0'));
}

// Builds the inventory-like document: logo, header paragraph, a long bordered table with a heading
// row and, right after it, a short table.
void writeDocument(const QString& path, const QByteArray& logo, WordPictureType type,
                   const QString& logoName) {
    WordDocument document(path);
    // A new document already holds paragraph 0. Using it puts the picture at the very start of the
    // body, where the reader finds a paragraph with empty text.
    WordParagraph first = document.Paragraph(0);
    first.AppendRun(logo, type, logoName, 180, 60);
    first.SetAlignment(WordAlignment::Right);
    document
        .AppendParagraph(QStringLiteral(
            "\uFEFFMaple <w:t>&amp; Oak\u0001\n\t12 Elm St\u000B\r\n\r\nInventory\tStatus Report"))
        .SetAlignment(WordAlignment::Left);

    WordTable materials = document.AppendTable(5, 1);
    // Parts 0 to 3 are the outer edges, 4 and 5 the lighter inside lines. 0.45 of 255 rounds to
    // 115, hex 73, and 0.65 of 255 to 166, hex A6, hence the colours 737373 and A6A6A6 in the
    // check.
    for (int part = 0; part < 6; ++part) {
        materials.Border(static_cast<WordBorderPart>(part))
            .SetBorderStyle(WordBorderStyle::Single, 4, 0, QColor::fromHsvF(0, 0, part < 4 ? 0.45 : 0.65));
    }
    materials.Row(0).SetRepeatAsHeaderRow(true);
    const QStringList headings = {"Material", "SKU", "Unit", "Current Stock", "Low Alert"};
    for (int column = 0; column < 5; ++column) {
        materials.Row(0).Cell(column).Paragraph(0).AppendRun(headings[column]);
    }
    for (int row = 1; row <= kDataRows; ++row) {
        WordTableRow added = materials.AppendRow();
        // Each tenth row has no SKU, so empty cells occur among filled ones: row 10 holds
        // "Material 0010", "", "kg", "15" and "3".
        const QStringList texts = {
            materialName(row), row % 10 == 0 ? QString() : QStringLiteral("SKU-%1").arg(row),
            QStringLiteral("kg"), QString::number(row * 1.5), QString::number(row % 7)};
        for (int column = 0; column < 5; ++column) added.Cell(column).Paragraph(0).AppendRun(texts[column]);
    }

    // Nothing is added between the tables or after this one, so the empty paragraphs the check
    // expects at body[3] and body[5] must come from the document class itself. No border is set
    // here, and none may be read back.
    WordTable totals = document.AppendTable(2, 1);
    totals.Row(0).Cell(0).Paragraph(0).AppendRun(QStringLiteral("Subtotal"));
    totals.Row(0).Cell(1).Paragraph(0).AppendRun(QStringLiteral("$1.00"));
    WordTableRow total = totals.AppendRow();
    total.Cell(0).Paragraph(0).AppendRun(QStringLiteral("\tTotal\t"));
    total.Cell(1).Paragraph(0).AppendRun(QString());
    document.Save();
}

// Parses what the script prints as JSON. A nonzero exit code is reported with the script's error
// output but does not end the test; output that is no JSON becomes an empty object, which the
// caller's check for six body items then rejects.
QJsonObject readBack(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TQ_DOCX_READER), path});
    python.waitForFinished(60000);
    const QByteArray output = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(output).object();
}

// The alignment is a JSON value so that it can be null, for a paragraph with none set; 0 is left
// and 2 is right.
QJsonObject paragraph(const QString& text, QJsonValue alignment) {
    return {{"paragraph", text}, {"alignment", alignment}};
}

QJsonObject row(bool header, const QStringList& cells) {
    return {{"header", header}, {"cells", QJsonArray::fromStringList(cells)}};
}

TEST(WordReadBack, IndependentReaderSeesEveryParagraphCellHeadingRowAndPicture) {
    struct Case {
        const char* format;
        WordPictureType type;
        const char* name;
        const char* part;
        const char* contentType;
    };
    // The stored part is not named after the picture: "Logo.JPEG" is expected as image1.jpeg.
    const Case cases[] = {
        {"PNG", WordPictureType::Png, "business-logo.png", "/word/media/image1.png", "image/png"},
        {"JPEG", WordPictureType::Jpeg, "Logo.JPEG", "/word/media/image1.jpeg", "image/jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Inventory Status.docx"));
        const QByteArray logo = pictureBytes(c.format);
        // An image format Qt cannot write leaves the array empty; the test then stops before it
        // embeds nothing.
        ASSERT_FALSE(logo.isEmpty());
        writeDocument(path, logo, c.type, QString::fromLatin1(c.name));

        const QJsonObject read = readBack(path);
        const QJsonArray body = read.value("body").toArray();
        // In order: picture, header text, long table, separating paragraph, short table, closing
        // paragraph. The indexes below rely on this count, so a mismatch ends the test.
        ASSERT_EQ(body.size(), 6);
        EXPECT_EQ(body[0].toObject(), paragraph(QString(), 2));
        // Text that looks like markup must come back letter for letter. The control characters
        // U+0001 and U+000B, which XML 1.0 cannot hold, are gone, and each CR LF pair reads as one
        // line break.
        EXPECT_EQ(
            body[1].toObject(),
            paragraph(QStringLiteral("\uFEFFMaple <w:t>&amp; Oak\n\t12 Elm St\n\nInventory\tStatus Report"),
                      0));

        const QJsonObject materials = body[2].toObject();
        EXPECT_EQ(materials.value("grid").toInt(), 5);
        const QJsonObject dark{{"val", "single"}, {"sz", "4"}, {"space", "0"}, {"color", "737373"}};
        const QJsonObject light{{"val", "single"}, {"sz", "4"}, {"space", "0"}, {"color", "A6A6A6"}};
        EXPECT_EQ(materials.value("borders").toObject(), QJsonObject({{"top", dark},
                                                                      {"left", dark},
                                                                      {"bottom", dark},
                                                                      {"right", dark},
                                                                      {"insideH", light},
                                                                      {"insideV", light}}));
        const QJsonArray rows = materials.value("table").toArray();
        ASSERT_EQ(rows.size(), kDataRows + 1);
        EXPECT_EQ(rows[0].toObject(), row(true, {"Material", "SKU", "Unit", "Current Stock", "Low Alert"}));
        // The expected cells are built by the same formulas as in writeDocument, so the two must
        // change together. The first wrong row ends the test instead of reporting thousands, and
        // no appended row may take over the heading flag of row 0.
        for (int r = 1; r <= kDataRows; ++r) {
            const QStringList cells = {
                materialName(r), r % 10 == 0 ? QString() : QStringLiteral("SKU-%1").arg(r),
                QStringLiteral("kg"), QString::number(r * 1.5), QString::number(r % 7)};
            ASSERT_EQ(rows[r].toObject(), row(false, cells)) << r;
        }

        EXPECT_EQ(body[3].toObject(), paragraph(QString(), QJsonValue::Null));  // keeps the tables apart
        const QJsonObject totals = body[4].toObject();
        EXPECT_EQ(totals.value("grid").toInt(), 2);
        EXPECT_EQ(totals.value("borders").toObject(), QJsonObject());
        EXPECT_EQ(totals.value("table").toArray(),
                  QJsonArray({row(false, {"Subtotal", "$1.00"}), row(false, {"\tTotal\t", ""})}));
        EXPECT_EQ(body[5].toObject(), paragraph(QString(), QJsonValue::Null));

        const QJsonArray pictures = read.value("pictures").toArray();
        ASSERT_EQ(pictures.size(), 1);
        // Equal hashes show that the picture was embedded byte for byte, not encoded again.
        const QString sha256 =
            QString::fromLatin1(QCryptographicHash::hash(logo, QCryptographicHash::Sha256).toHex());
        // The size comes from the 180 by 60 given to AppendRun, not from the image's 30 by 10
        // pixels: 180 * 9525 is 1714500 and 60 * 9525 is 571500.
        EXPECT_EQ(pictures[0].toObject(), QJsonObject({{"width", 180 * 9525},
                                                       {"height", 60 * 9525},
                                                       {"part", c.part},
                                                       {"content_type", c.contentType},
                                                       {"sha256", sha256}}));
    }
}

}  // namespace
