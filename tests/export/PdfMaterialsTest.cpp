// The inventory status and low-stock reports: 26 data rows a page under a repeated page header and
// heading row, materials in the database's name order, numbers as the database writes them.
#include "tests/export/ExportTestSupport.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Where the table's first column puts row i (from 0) of a report: 26 rows a page from y 152.
Placed nameCell(int i, const QString& text) {
    return {i / 26 + 1, 152 + (i % 26) * 22 + 15.0, text};
}

}  // namespace

class PdfMaterialsTest : public ExportTest {};

TEST_F(PdfMaterialsTest, RowsBreakOntoNewPagesUnderRepeatedHeadings) {
    struct Case {
        int rows;
        int pages;
    };
    const Case cases[] = {{0, 1}, {26, 1}, {27, 2}, {52, 2}, {53, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        QuorrelDB::Connection().exec("DELETE FROM materials");
        addMaterials(c.rows);
        const QString pdf = doc(QString("inventory-%1.pdf").arg(c.rows));
        exporter.ExportInventoryStatusPDF(pdf);

        const poppler::Info info = poppler::info(pdf);
        EXPECT_EQ(info.pages, c.pages);
        EXPECT_EQ(info.width, 612);
        EXPECT_EQ(info.height, 792);
        // Every page opens with the page header and the heading row; the rows follow 22 points apart.
        QList<Placed> titles, firstColumn;
        for (int page = 1; page <= c.pages; ++page) {
            titles.append({page, 92, "Inventory"});
            firstColumn.append({page, 145, "Material"});
            for (int i = (page - 1) * 26; i < std::min(c.rows, page * 26); ++i) {
                firstColumn.append(nameCell(i, QString("M%1").arg(i + 1, 3, 10, QChar('0'))));
            }
        }
        const Read r = read(pdf, "Inventory");
        QList<Placed> atMargin = r.at(36);
        atMargin.removeIf([](const Placed& p) { return p.text != "Inventory"; });
        EXPECT_EQ(atMargin, titles);
        EXPECT_EQ(r.at(40), firstColumn);
    }
    EXPECT_TRUE(rec->messages.isEmpty());
}

// The low-stock report lists what is at or below its alert level, in byte order of the names, with
// stock and alert levels as the database writes them; an empty alert level never counts.
TEST_F(PdfMaterialsTest, LowStockReportListsMaterialsAtOrBelowTheirAlertLevel) {
    QuorrelDB::AddMaterial("ash board", "A-1", "board", 12.5, 5, 5);  // equal counts as low
    QuorrelDB::AddMaterial("Beeswax", "B-1", "kg", 8, 0, 0);
    QuorrelDB::AddMaterial("Zinc wire", "Z-1", "m", 3, -2.5, 0);    // below zero
    QuorrelDB::AddMaterial("Oak board", "O-1", "board", 9, 10, 2);  // above: left out
    QuorrelDB::Connection().exec(
        "INSERT INTO materials (name, sku, unit_type, current_stock, low_stock_alert) VALUES ('Cedar', NULL, "
        "'board', 1, NULL)");

    exporter.ExportLowStockPDF(doc("low.pdf"));
    exporter.ExportInventoryStatusPDF(doc("all.pdf"));

    const auto rows = [](const QString& pdf) {
        QStringList lines = poppler::pageTexts(pdf)[0].split('\n', Qt::SkipEmptyParts);
        lines = lines.mid(lines.indexOf(QRegularExpression("^Material\\s+SKU.*")) + 1);
        for (QString& line : lines) line = line.simplified();
        return lines;
    };
    EXPECT_EQ(rows(doc("low.pdf")), (QStringList{"Beeswax B-1 kg 0.0 0.0", "Zinc wire Z-1 m -2.5 0.0",
                                                 "ash board A-1 board 5.0 5.0"}));
    EXPECT_EQ(rows(doc("all.pdf")),
              (QStringList{"Beeswax B-1 kg 0.0 0.0", "Cedar board 1.0", "Oak board O-1 board 10.0 2.0",
                           "Zinc wire Z-1 m -2.5 0.0", "ash board A-1 board 5.0 5.0"}));
    EXPECT_EQ(read(doc("low.pdf"), "Low-Stock").find("Low-Stock").size(), 1);
    EXPECT_TRUE(rec->messages.isEmpty());
}
