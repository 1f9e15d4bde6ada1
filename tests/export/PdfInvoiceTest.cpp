// The invoice of one project: its field lines, its materials and tools tables carried over to new
// pages, and the final-price row, which never falls off the foot of a page.
#include "tests/export/ExportTestSupport.h"

#include <SQLiteCpp/Transaction.h>

#include <QLocale>
#include <QRegularExpression>

namespace {

// A project using the first `materials` of M001... (quantity 1 each) and the first `tools` of T01...
std::int64_t addProject(int materials, int tools) {
    SQLite::Transaction transaction(QuorrelDB::Connection());
    QuorrelDB::AddProject(QString("Project %1-%2").arg(materials).arg(tools), "", 1, 10, 0);
    const std::int64_t id = QuorrelDB::Connection().getLastInsertRowid();
    for (int m = 1; m <= materials; ++m) QuorrelDB::AddProjectMaterial(id, m, 1);
    for (int t = 1; t <= tools; ++t) QuorrelDB::AddProjectTool(id, t, 1);
    transaction.commit();
    return id;
}

// Every line of the first page's text from the one that begins with `first`, blanks squeezed.
QStringList linesFrom(const QString& pageText, const QString& first) {
    QStringList lines = pageText.split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.simplified();
    return lines.mid(lines.indexOf(first));
}

}  // namespace

class PdfInvoiceTest : public ExportTest {};

// Money in "$#,##0.00" whatever the user's locale; labour hours, rates, quantities and hours as the
// database writes them; the final price twice, from the one project row.
TEST_F(PdfInvoiceTest, FieldsAndLinesShowTheProjectAsStored) {
    QuorrelDB::AddMaterial("Walnut", "W-1", "board", 1234.5, 10, 1);
    QuorrelDB::AddTool("Lathe", 1200, 400);
    QuorrelDB::AddProject("Walnut stool", "Three legs, oiled", 2.5, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 1.5);
    QuorrelDB::AddProjectTool(1, 1, 2);

    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    exporter.ExportInvoicePDF(1, doc("Invoice.pdf"));
    QLocale::setDefault(previous);

    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(linesFrom(poppler::pageTexts(doc("Invoice.pdf"))[0], "Project: Walnut stool"),
              (QStringList{"Project: Walnut stool", "Description: Three legs, oiled", "Labor Hours: 2.5",
                           "Hourly Rate: 30.0", "Calculated Cost: $1,932.75", "Final Price: $2,415.94",
                           "Materials", "Material SKU Unit Quantity Unit Cost Line Cost",
                           "Walnut W-1 board 1.5 $1,234.50 $1,851.75", "Tools", "Tool Hours Rate Line Cost",
                           "Lathe 2.0 $3.00 $6.00", "Final Price $2,415.94"}));
    const Read r = read(doc("Invoice.pdf"), "Invoice");
    QList<Placed> atMargin = r.at(36);
    atMargin = atMargin.mid(atMargin.indexOf(Placed{1, 130, "Project:"}));
    EXPECT_EQ(atMargin, (QList<Placed>{{1, 130, "Project:"},
                                       {1, 154, "Description:"},
                                       {1, 178, "Labor"},
                                       {1, 202, "Hourly"},
                                       {1, 238, "Calculated"},
                                       {1, 262, "Final"},
                                       {1, 310, "Materials"},
                                       {1, 394, "Tools"}}));
}

// Page breaks at the boundaries: 17 material rows fit under the fields, 26 on a later page; a data
// row starting at 720 still fits; the tools caption and heading row stay where the running position
// puts them; the final-price row moves to a page of its own only when it would pass the page's foot.
TEST_F(PdfInvoiceTest, TablesAndSummaryAcrossPages) {
    addMaterials(40);
    QuorrelDB::AddTool("T01", 100, 10);

    struct Case {
        int materials, tools, pages;
        Placed toolsCaption;
        QList<Placed> toolColumn;  // tool heading rows and tool rows, in the first column
        Placed summary;
    };
    const Case cases[] = {
        {0, 0, 1, {1, 372, "Tools"}, {{1, 409, "Tool"}}, {1, 459, "Final"}},
        {14, 0, 1, {1, 680, "Tools"}, {{1, 717, "Tool"}}, {1, 767, "Final"}},
        {14,
         1,
         2,
         {1, 680, "Tools"},
         {{1, 717, "Tool"}, {2, 145, "Tool"}, {2, 167, "T01"}},
         {2, 217, "Final"}},
        // The summary row would stand at 774, 796 and 818 on a 792-point page.
        {15, 0, 2, {1, 702, "Tools"}, {{1, 739, "Tool"}}, {2, 145, "Final"}},
        {16, 0, 2, {1, 724, "Tools"}, {{1, 761, "Tool"}}, {2, 145, "Final"}},
        {17, 0, 2, {1, 746, "Tools"}, {{1, 783, "Tool"}}, {2, 145, "Final"}},
        {17,
         1,
         2,
         {1, 746, "Tools"},
         {{1, 783, "Tool"}, {2, 145, "Tool"}, {2, 167, "T01"}},
         {2, 217, "Final"}},
        {18, 0, 2, {2, 192, "Tools"}, {{2, 229, "Tool"}}, {2, 279, "Final"}},
        // 23 material rows on page 2 (152 to 636): the tool row at exactly 720 stays on that page.
        {40, 1, 2, {2, 676, "Tools"}, {{2, 713, "Tool"}, {2, 735, "T01"}}, {2, 785, "Final"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 material lines, %2 tool lines").arg(c.materials).arg(c.tools).toStdString());
        const std::int64_t id = addProject(c.materials, c.tools);
        const QString pdf = doc(QString("invoice-%1-%2.pdf").arg(c.materials).arg(c.tools));
        exporter.ExportInvoicePDF(id, pdf);
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_EQ(poppler::info(pdf).pages, c.pages);

        const Read r = read(pdf, "Invoice");
        QList<Placed> titles, captions, materialColumn, toolColumn, summary;
        for (const Placed& p : r.at(36)) {
            if (p.text == "Invoice") titles << p;
            if (p.text == "Tools") captions << p;
        }
        for (const Placed& p : r.at(40)) {
            if (p.text == "Material" || p.text.startsWith("M0")) materialColumn << p;
            if (p.text == "Tool" || p.text.startsWith("T0")) toolColumn << p;
            if (p.text == "Final") summary << p;
        }
        QList<Placed> expectedTitles, expectedMaterials = {{1, 347, "Material"}};
        for (int page = 1; page <= c.pages; ++page) expectedTitles.append({page, 92, "Invoice"});
        for (int m = 0; m < c.materials; ++m) {
            const QString name = QString("M%1").arg(m + 1, 3, 10, QChar('0'));
            if (m < 17) {
                expectedMaterials.append({1, 354 + 22.0 * m + 15, name});
            } else {
                if (m == 17) expectedMaterials.append({2, 145, "Material"});  // heading repeated
                expectedMaterials.append({2, 152 + 22.0 * (m - 17) + 15, name});
            }
        }
        EXPECT_EQ(titles, expectedTitles);
        EXPECT_EQ(materialColumn, expectedMaterials);
        EXPECT_EQ(captions, QList<Placed>{c.toolsCaption});
        EXPECT_EQ(toolColumn, c.toolColumn);
        EXPECT_EQ(summary, QList<Placed>{c.summary});
        // Continuation pages carry neither the field lines nor the "Materials" caption.
        EXPECT_EQ(r.find("Project:").size(), 1);
        EXPECT_EQ(r.find("Materials").size(), 1);
    }
}
