// The receipt: one row per item as the receipt window's list holds it, 26 a page, and the subtotal,
// sales tax and total of the unrounded line totals below the last row.
#include "tests/export/ExportTestSupport.h"

#include <algorithm>

namespace {

VectorList itemsOf(const QList<QStringList>& rows) {
    VectorList items;
    for (const QStringList& row : rows) items.rows.push_back(row);
    return items;
}

// Items "I001", "I002", ... at $10.00 each.
VectorList numberedItems(int count) {
    VectorList items;
    for (int i = 1; i <= count; ++i) {
        items.rows.push_back({"1", QString("I%1").arg(i, 3, 10, QChar('0')), "10", "1", "10"});
    }
    return items;
}

// The first page's lines from the item table's heading row on, blanks squeezed.
QStringList tableLines(const QString& pdf) {
    QStringList lines = poppler::pageTexts(pdf)[0].split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.simplified();
    return lines.mid(lines.indexOf("Project Unit Price Units Total"));
}

}  // namespace

// The items are for projects 1 to 4.
class PdfReceiptTest : public ExportTest {
protected:
    void SetUp() override { addProjects(4); }
};

// Only the display rounds: the subtotal adds the line totals as the rows hold them, tax and total
// follow from it, and the tax label shows the percentage as given.
TEST_F(PdfReceiptTest, AmountsAndTotals) {
    struct Case {
        const char* what;
        QList<QStringList> rows;
        double percent;
        QStringList lines;
    };
    const Case cases[] = {
        {"no items",
         {},
         8.25,
         {"Project Unit Price Units Total", "Subtotal $0.00", "Sales Tax (8.25%) $0.00", "Total $0.00"}},
        {"rounding only on display",
         {{"1", "Candle", "0.002", "2", "0.004"}, {"1", "Candle", "0.002", "2", "0.004"}},
         0,
         {"Project Unit Price Units Total", "Candle $0.00 2 $0.00", "Candle $0.00 2 $0.00", "Subtotal $0.01",
          "Sales Tax (0%) $0.00", "Total $0.01"}},
        {"fractional units, a line total taken as it stands",
         {{"2", "Walnut stool", "1234.5", "1.5", "2000"}},
         8.25,
         {"Project Unit Price Units Total", "Walnut stool $1,234.50 1.5 $2,000.00", "Subtotal $2,000.00",
          "Sales Tax (8.25%) $165.00", "Total $2,165.00"}},
        {"line totals beyond the size limit of typed numbers",
         {{"4", "Barn", "2000000", "1000000", "2000000000000"}},
         10,
         {"Project Unit Price Units Total", "Barn $2,000,000.00 1000000 $2,000,000,000,000.00",
          "Subtotal $2,000,000,000,000.00", "Sales Tax (10%) $200,000,000,000.00",
          "Total $2,200,000,000,000.00"}},
        {"negative percentage used as given",
         {{"3", "Apron", "40", "1", "40"}},
         -5,
         {"Project Unit Price Units Total", "Apron $40.00 1 $40.00", "Subtotal $40.00",
          "Sales Tax (-5%) -$2.00", "Total $38.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VectorList items = itemsOf(c.rows);
        const QString pdf = doc(QString("%1.pdf").arg(c.what));
        EXPECT_TRUE(exporter.ExportReceiptPDF(items, c.percent, pdf));
        EXPECT_EQ(tableLines(pdf), c.lines);
    }
    EXPECT_TRUE(rec->messages.isEmpty());
}

// 26 item rows a page; the totals rows follow the last item row on its page and are never moved,
// since they always fit: after 26 rows they stand at 724, 746 and 768.
TEST_F(PdfReceiptTest, ItemsBreakOntoNewPagesAndTotalsFollowTheLastRow) {
    struct Case {
        int items, pages;
        QList<Placed> totals;  // the first words of the three totals rows
    };
    const Case cases[] = {
        {0, 1, {{1, 167, "Subtotal"}, {1, 189, "Sales"}, {1, 211, "Total"}}},
        {26, 1, {{1, 739, "Subtotal"}, {1, 761, "Sales"}, {1, 783, "Total"}}},
        {27, 2, {{2, 189, "Subtotal"}, {2, 211, "Sales"}, {2, 233, "Total"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        const QString pdf = doc(QString("receipt-%1.pdf").arg(c.items));
        EXPECT_TRUE(exporter.ExportReceiptPDF(numberedItems(c.items), 5, pdf));
        EXPECT_EQ(poppler::info(pdf).pages, c.pages);

        const Read r = read(pdf, "Receipt");
        QList<Placed> expected;
        for (int page = 1; page <= c.pages; ++page) expected.append({page, 145, "Project"});
        for (int i = 0; i < c.items; ++i) {
            expected.append(
                {i / 26 + 1, 152 + (i % 26) * 22 + 15.0, QString("I%1").arg(i + 1, 3, 10, QChar('0'))});
        }
        std::sort(expected.begin(), expected.end(), [](const Placed& a, const Placed& b) {
            return std::pair(a.page, a.baseline) < std::pair(b.page, b.baseline);
        });
        expected.append(c.totals);
        EXPECT_EQ(r.at(40), expected);
        EXPECT_EQ(r.find("Receipt").size(), c.pages);  // the page header on every page
    }
}

// A number cell that does not read as a finite number ends the receipt with its message and False;
// the old file stays as it was and no partial document is left, even after a page was written.
TEST_F(PdfReceiptTest, AnUnreadableNumberFailsTheReceipt) {
    const QString destination = doc("Receipt.pdf");
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    struct Case {
        int column;
        QString text;
        QString cause;
    };
    const Case cases[] = {
        {2, "twelve", "\"twelve\" is not a number."}, {3, "1,5", "\"1,5\" is not a number."},
        {4, "inf", "\"inf\" is not a number."},       {4, "nan", "\"nan\" is not a number."},
        {2, "1e999", "\"1e999\" is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        rec->messages.clear();
        VectorList items = numberedItems(40);
        items.rows[30][c.column] = c.text;  // on the second page
        EXPECT_FALSE(exporter.ExportReceiptPDF(items, 5, destination));
        EXPECT_EQ(rec->messages, QStringList{"PDF receipt export failed: " + destination + ": " + c.cause});
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(docs.path()), QStringList{"Receipt.pdf"});
    }
}
