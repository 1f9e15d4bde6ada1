// What any text or number becomes in a workbook: the file always opens again, a text reads back as
// given apart from the characters XML cannot carry, and a number keeps its value in every locale.
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <clocale>

class XlsxTextsTest : public ExportTest {};

// Controls other than tab and line ends, U+FFFE, U+FFFF and lone surrogates, and bytes that are no
// UTF-8 or a NUL in the database's own texts, would each make a workbook that no reader opens. They
// are left out (undecodable bytes read as U+FFFD, as everywhere in the program); the rest of each
// text, a run that looks like the file format's own escapes included ("_x0041_", or "_x4_" with fewer
// digits, which LibreOffice reads as U+0004), reads back unchanged. That holds for such a run, closed
// or not, just before a carriage return, which the file itself writes as an escape.
TEST_F(XlsxTextsTest, EveryTextMakesAReadableWorkbook) {
    setBusinessProfile("Maple\u0001 & <Oak>", "12 Elm St\u000B\nKettering\uFFFE", "555\t0100");
    QuorrelDB::AddMaterial("Ash", "_x0041_", "m\u001Fm", 1, 1, 1);
    QuorrelDB::AddMaterial("Cedar", "_x0041\r", "m", 1, 1, 1);
    QuorrelDB::AddMaterial("Dogwood", "_x0041_\r", "m", 1, 1, 1);
    QuorrelDB::AddMaterial("Elm", "a_x004_b", "_x4\r", 1, 1, 1);
    QuorrelDB::AddMaterial("Fir", "_x1F_x1F_", "_x0041_x0004_", 1, 1, 1);
    QuorrelDB::Connection().exec(
        "INSERT INTO materials (name, sku, unit_type) VALUES (CAST(x'426972636880' AS TEXT), "
        "CAST(x'4100420D0A' AS TEXT), CAST(x'EFBFBF6B67' AS TEXT))");
    QuorrelDB::AddProject("Stool", "", 1, 1, 0);  // the receipt line's project
    VectorList items;
    items.rows.push_back({"1", QString("Stool") + QChar(0xDC00) + QChar(0xFFFF) + "\u0002", "1", "1", "1"});

    exporter.ExportInventoryStatusXLSX(doc("Inventory Status.xlsx"));
    EXPECT_TRUE(exporter.ExportReceiptXLSX(items, 0, doc("Receipt.xlsx")));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    const openpyxl::Sheet inventory = openpyxl::read(doc("Inventory Status.xlsx"));
    EXPECT_EQ(inventory.table(1).mid(0, 3),
              (QList<QJsonArray>{{"Maple & <Oak>"}, {"12 Elm St\nKettering"}, {"Phone: 555\t0100"}}));
    EXPECT_EQ(inventory.table(8), (QList<QJsonArray>{{"Ash", "_x0041_", "mm", 1, 1},
                                                     {QString("Birch") + QChar(0xFFFD), "AB\r\n", "kg", 0, 0},
                                                     {"Cedar", "_x0041\r", "m", 1, 1},
                                                     {"Dogwood", "_x0041_\r", "m", 1, 1},
                                                     {"Elm", "a_x004_b", "_x4\r", 1, 1},
                                                     {"Fir", "_x1F_x1F_", "_x0041_x0004_", 1, 1}}));
    EXPECT_EQ(openpyxl::read(doc("Receipt.xlsx")).values(8), (QJsonArray{"Stool", 1, 1, 1}));
}

// A text with runs like "_x0041_" must fit a cell as the file stores it, each run 6 characters longer,
// counted in UTF-16 units like every other length: 100 runs and 16,000 emoji (two units each) are
// 33,300 units there.
TEST_F(XlsxTextsTest, ATextWithRunsMustFitACellAsStoredInUtf16Units) {
    const QString name =
        QStringLiteral("_x0041_").repeated(100) + QStringLiteral("\U0001F600").repeated(16000);
    QuorrelDB::AddMaterial(name, "", "", 1, 1, 1);

    exporter.ExportInventoryStatusXLSX(doc("Inventory Status.xlsx"));
    EXPECT_EQ(rec->messages, QStringList("XLSX inventory export failed: " + doc("Inventory Status.xlsx") +
                                         ": the name of material 1 holds 100 runs like \"_x0041_\" that a "
                                         "spreadsheet file stores 6 characters longer each, which makes it "
                                         "33,300 characters long there; a spreadsheet cell holds at most "
                                         "32,767."));
    EXPECT_FALSE(QFile::exists(doc("Inventory Status.xlsx")));
}

class XlsxNumbersTest : public ExportTest {};

// Numbers read back with their values however small, large or negative, also when the user's locale
// writes a decimal comma (CTest runs this test a second time under such a locale).
TEST_F(XlsxNumbersTest, ValuesAreWrittenWhateverTheLocale) {
    if (qEnvironmentVariable("LC_ALL") == "de_DE.UTF-8") {
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the decimal-comma locale is not in force";
    }
    const double values[] = {0.1, 1234567.891, 1e-7, -2.5, 1e20, 7.000000000000001, 123456789012.25};
    QList<QJsonArray> expected;
    for (const double v : values) {
        const QString name = QString("N%1").arg(expected.size());
        QuorrelDB::AddMaterial(name, "", "", v, -v, 0);
        expected << QJsonArray{name, QJsonValue::Null, QJsonValue::Null, v, -v};
    }

    exporter.ExportInventoryStatusXLSX(doc("Inventory Status.xlsx"));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    const openpyxl::Sheet sheet = openpyxl::read(doc("Inventory Status.xlsx"));
    EXPECT_EQ(sheet.table(8), expected);
    EXPECT_EQ(sheet.widths.value("A"), 28 + 182.0 / 256);
}
