// The inventory and low-stock workbooks: the heading row under the header block, then one row per
// material, texts as text cells and figures as numeric cells with their full values.
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <functional>

namespace {

const QString kBordered = QStringLiteral("thin FF8C8C8C");

// What spreadsheet programs store for a column they show as `characters` wide: the width plus five
// pixels of padding at seven pixels a character, in 256ths.
double storedWidth(int characters) {
    return characters + 182.0 / 256.0;
}

}  // namespace

class XlsxMaterialsTest : public ExportTest {
protected:
    void SetUp() override {
        QuorrelDB::AddMaterial("Oak", "007", "board", 3.14159, 1, 2);  // below its alert level
        QuorrelDB::AddMaterial("walnut", "", "board", 12.125, 2, 2);   // at it; lower case sorts last
        QuorrelDB::AddMaterial("Maple", "M-1", "kg", 0.1, 5, 4);       // one unit above it
        QuorrelDB::AddMaterial("Ash", "A-9", "m", 2.5, -3, 0);         // stock gone below zero
        QuorrelDB::AddMaterial("Birch", "B-2", "m", 7, 0, 0);          // the defaults
        QuorrelDB::AddMaterial("Cedar", "C-3", "m", 1e-7, 0, 0);
        // No alert level at all: never at or below it.
        QuorrelDB::Connection().exec("UPDATE materials SET low_stock_alert = NULL WHERE name = 'Cedar'");
    }
};

// Each report lists its materials in byte order of their names with its own two figures; a SKU of
// digits stays text, an empty one still has its bordered cell (which holds no text). Headings are bold and
// bordered, material cells bordered only; the columns have their widths and nothing follows the last
// material.
TEST_F(XlsxMaterialsTest, ReportsListTheirMaterialsWithTheirFigures) {
    struct Case {
        const char* what;
        std::function<void(ExportManager&, const QString&)> run;
        QJsonArray headings;
        QList<QJsonArray> rows;
    };
    const Case cases[] = {
        {"inventory",
         [](ExportManager& e, const QString& f) { e.ExportInventoryStatusXLSX(f); },
         {"Material", "SKU", "Unit", "Cost Per Unit", "Current Stock"},
         {{"Ash", "A-9", "m", 2.5, -3},
          {"Birch", "B-2", "m", 7, 0},
          {"Cedar", "C-3", "m", 1e-7, 0},
          {"Maple", "M-1", "kg", 0.1, 5},
          {"Oak", "007", "board", 3.14159, 1},
          {"walnut", QJsonValue::Null, "board", 12.125, 2}}},
        {"low stock",
         [](ExportManager& e, const QString& f) { e.ExportLowStockXLSX(f); },
         {"Material", "SKU", "Unit", "Current Stock", "Low Alert"},
         {{"Ash", "A-9", "m", -3, 0},
          {"Birch", "B-2", "m", 0, 0},
          {"Oak", "007", "board", 1, 2},
          {"walnut", QJsonValue::Null, "board", 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = doc(QString("%1.xlsx").arg(c.what));
        c.run(exporter, path);
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

        const openpyxl::Sheet sheet = openpyxl::read(path);
        EXPECT_EQ(sheet.sheetNames, QStringList{"Sheet1"});
        EXPECT_EQ(sheet.table(7), QList<QJsonArray>{c.headings} + c.rows);
        EXPECT_EQ(sheet.maxColumn, 5);
        for (int column = 1; column <= 5; ++column) {
            SCOPED_TRACE(column);
            EXPECT_TRUE(sheet.cell(7, column)->bold);
            EXPECT_EQ(sheet.cell(7, column)->border, kBordered);
            for (int row = 8; row <= sheet.maxRow; ++row) {
                EXPECT_FALSE(sheet.cell(row, column)->bold);
                EXPECT_EQ(sheet.cell(row, column)->border, kBordered);
            }
        }
        EXPECT_EQ(sheet.widths, (QMap<QString, double>{{"A", storedWidth(28)},
                                                       {"B", storedWidth(16)},
                                                       {"C", storedWidth(14)},
                                                       {"D", storedWidth(16)},
                                                       {"E", storedWidth(16)}}));
    }
}

// With nothing to list, each report ends with its heading row.
TEST_F(XlsxMaterialsTest, AnEmptyListEndsWithTheHeadings) {
    QuorrelDB::Connection().exec("UPDATE materials SET current_stock = 100");
    exporter.ExportLowStockXLSX(doc("Low Stock Report.xlsx"));
    QuorrelDB::Connection().exec("DELETE FROM materials");
    exporter.ExportInventoryStatusXLSX(doc("Inventory Status.xlsx"));

    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(openpyxl::read(doc("Low Stock Report.xlsx")).table(7),
              (QList<QJsonArray>{{"Material", "SKU", "Unit", "Current Stock", "Low Alert"}}));
    EXPECT_EQ(openpyxl::read(doc("Inventory Status.xlsx")).table(7),
              (QList<QJsonArray>{{"Material", "SKU", "Unit", "Cost Per Unit", "Current Stock"}}));
}
