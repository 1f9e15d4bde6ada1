// The receipt workbook: one row per item as the receipt window's list holds it, an empty row, then
// subtotal, sales tax and total of the unrounded line totals.
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

namespace {

const QString kBordered = QStringLiteral("thin FF8C8C8C");

VectorList itemsOf(const QList<QStringList>& rows) {
    VectorList items;
    for (const QStringList& row : rows) items.rows.push_back(row);
    return items;
}

}  // namespace

// The items are for projects 1 to 3.
class XlsxReceiptTest : public ExportTest {
protected:
    void SetUp() override { addProjects(3); }
};

// Items as numbers with all their decimals and the list's own line total; only the tax label rounds.
// The project id is written nowhere and a name of digits stays text.
TEST_F(XlsxReceiptTest, ItemsAndTotals) {
    const QJsonArray headings = {"Project", "Unit Price", "Units", "Total"};
    struct Case {
        const char* what;
        QList<QStringList> rows;
        double percent;
        QList<QJsonArray> table;  // from the heading row on
    };
    const Case cases[] = {
        {"8.25 percent",
         {{"1", "Stool", "20", "2", "40"},
          {"2", "1234", "19.999", "3", "60"},
          {"3", "Shelf", "10", "3", "25"}},
         8.25,
         {headings,
          {"Stool", 20, 2, 40},
          {"1234", 19.999, 3, 60},
          {"Shelf", 10, 3, 25},
          {},
          {"Subtotal", 125},
          {"Sales Tax (8.25%)", 8.25 / 100 * 125},
          {"Total", 125 + 8.25 / 100 * 125}}},
        {"7 percent: the division first",
         {{"1", "Stool", "100", "1", "100"}},
         7,
         {headings,
          {"Stool", 100, 1, 100},
          {},
          {"Subtotal", 100},
          {"Sales Tax (7%)", 7.000000000000001},
          {"Total", 107}}},
        {"8.333 percent",
         {{"1", "Stool", "100", "1", "100"}},
         8.333,
         {headings,
          {"Stool", 100, 1, 100},
          {},
          {"Subtotal", 100},
          {"Sales Tax (8.33%)", 8.333 / 100 * 100},
          {"Total", 100 + 8.333 / 100 * 100}}},
        {"no items, no tax", {}, 0, {headings, {}, {"Subtotal", 0}, {"Sales Tax (0%)", 0}, {"Total", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = doc(QString("%1.xlsx").arg(c.what));
        EXPECT_TRUE(exporter.ExportReceiptXLSX(itemsOf(c.rows), c.percent, path));
        const openpyxl::Sheet sheet = openpyxl::read(path);
        EXPECT_EQ(sheet.table(7), c.table);
        // Items bordered; the heading and the totals bold and bordered, the totals in A and B only.
        for (int row = 7; row <= sheet.maxRow; ++row) {
            const bool item = row > 7 && row <= 7 + c.rows.size();
            const int columns = (item || row == 7) ? 4 : row == 8 + c.rows.size() ? 0 : 2;
            for (int column = 1; column <= columns; ++column) {
                SCOPED_TRACE(QString("row %1, column %2").arg(row).arg(column).toStdString());
                ASSERT_NE(sheet.cell(row, column), nullptr);
                EXPECT_EQ(sheet.cell(row, column)->bold, !item);
                EXPECT_EQ(sheet.cell(row, column)->border, kBordered);
            }
        }
        EXPECT_EQ(sheet.widths, (QMap<QString, double>{{"A", 36 + 182.0 / 256},
                                                       {"B", 14 + 182.0 / 256},
                                                       {"C", 12 + 182.0 / 256},
                                                       {"D", 14 + 182.0 / 256}}));
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A number that cannot be read, or a total beyond the range of numbers, fails the receipt with its
// message, which names the file and the value: the result is false, an old file stays as it was and
// nothing is left beside it.
TEST_F(XlsxReceiptTest, AnUnwritableNumberFailsTheReceipt) {
    struct Case {
        const char* what;
        QList<QStringList> rows;
        QString message;
    };
    const Case cases[] = {
        {"unit price of the third row",
         {{"1", "A", "1", "1", "1"}, {"1", "B", "1", "1", "1"}, {"1", "C", "forty", "1", "1"}},
         "\"forty\" is not a number."},
        {"subtotal beyond the range of numbers",
         {{"1", "A", "1e308", "1", "1e308"}, {"1", "B", "1e308", "1", "1e308"}},
         "the subtotal of the receipt is not a finite number (inf)."},
    };
    const QString destination = doc("Receipt.xlsx");
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec->messages.clear();
        EXPECT_FALSE(exporter.ExportReceiptXLSX(itemsOf(c.rows), 5, destination));
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  ("XLSX receipt export failed: " + destination + ": " + c.message).toStdString());
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(docs.path()), QStringList{"Receipt.xlsx"});
    }
}
