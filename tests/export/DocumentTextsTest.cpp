// Stored texts as the programs people use read them back: a tab is a tab in a Word document, and a
// U+FEFF at the start of a stored text stays in every document.
#include "tests/export/DocxReader.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"
#include "tests/platform/word/DocxTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// What python-docx reads: the blocks of the body, paragraphs and tables.
QJsonArray docxBody(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TQ_DOCX_READER), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("body").toArray();
}

QString paragraphAt(const QJsonArray& body, qsizetype index) {
    return body.at(index).toObject().value("paragraph").toString();
}

const QChar kZwnbsp(0xFEFF);

}  // namespace

class DocumentTextsTest : public ExportTest {};

// A tab in a paragraph or a cell is the format's own tab, which word processors show as a tab; a tab
// character inside a text they show as a blank. python-docx reads either as "\t", so the document's
// markup is checked to hold no tab character at all.
TEST_F(DocumentTextsTest, ATabIsATabInAWordDocument) {
    setBusinessProfile("Maple\tOak", "12\tElm St\n\tSuite 4", "555\t0100");
    QuorrelDB::AddMaterial("Oak\tboard", "\tO-1", "board\t", 1, 1, 1);
    QuorrelDB::AddProject("Stool\t2", "Legs:\t4\r\nSeat:\t1", 0, 0, 0);
    VectorList items;
    items.rows.push_back({"1", "Stool\t2", "40", "1", "40"});

    exporter.ExportInventoryStatusDOCX(doc("Inventory Status.docx"));
    exporter.ExportInvoiceDOCX(1, doc("Invoice.docx"));
    EXPECT_TRUE(exporter.ExportReceiptDOCX(items, 0, doc("Receipt.docx")));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    const QString header = "Maple\tOak\n12\tElm St\n\tSuite 4\nPhone: 555\t0100\n\n";
    const QJsonArray inventory = docxBody(doc("Inventory Status.docx"));
    EXPECT_EQ(paragraphAt(inventory, 1), header + "Inventory Status Report");
    EXPECT_EQ(tableRows(inventory, 2),
              (QList<QStringList>{{"Oak\tboard", "\tO-1", "board\t", "1.0", "1.0"}}));
    const QString invoice = paragraphAt(docxBody(doc("Invoice.docx")), 1);
    EXPECT_TRUE(invoice.startsWith(header + "Invoice\n")) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains("Stool\t2")) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains("Legs:\t4\nSeat:\t1")) << invoice.toStdString();
    const QJsonArray receipt = docxBody(doc("Receipt.docx"));
    EXPECT_EQ(tableRows(receipt, 2).value(0).value(0), "Stool\t2");

    for (const char* file : {"Inventory Status.docx", "Invoice.docx", "Receipt.docx"}) {
        const QByteArray xml = docx_test::Archive(doc(file)).read("word/document.xml");
        EXPECT_FALSE(xml.contains('\t')) << file;
        EXPECT_TRUE(xml.contains("<w:tab/>")) << file;
    }
}

// A U+FEFF that begins a stored text is one of its characters, and every document is handed it: in a
// text that the workbook takes as it is and in one that is mended first (a run that looks like the
// spreadsheet format's escapes, a control XML cannot hold, a sequence another program cut off at the
// end of the text, which reads as U+FFFD like any other byte that is no UTF-8).
TEST_F(DocumentTextsTest, ALeadingZeroWidthNoBreakSpaceIsKeptInEveryFormat) {
    const QString name = kZwnbsp + QStringLiteral("Maple");
    const QStringList material = {kZwnbsp + QStringLiteral("Oak"), kZwnbsp + QStringLiteral("_x4_"),
                                  kZwnbsp + QStringLiteral("kg\u0001")};
    const QString unit = kZwnbsp + QStringLiteral("kg");  // the control left out
    // EF BB BF, "Oak" and the first byte of a two-byte sequence, as another program stored it.
    const QString cutOff = kZwnbsp + QStringLiteral("Oak") + QChar(0xFFFD);
    setBusinessProfile(name, "", "");
    QuorrelDB::AddMaterial(material[0], material[1], material[2], 1, 1, 1);
    QuorrelDB::Connection().exec(
        "INSERT INTO materials (name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert) "
        "VALUES (CAST(x'EFBBBF4F616BC3' AS TEXT), 'O-2', 'kg', 1, 1, 1)");

    exporter.ExportInventoryStatusXLSX(doc("Inventory Status.xlsx"));
    exporter.ExportInventoryStatusDOCX(doc("Inventory Status.docx"));
    exporter.ExportInventoryStatusPDF(doc("Inventory Status.pdf"));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    const openpyxl::Sheet sheet = openpyxl::read(doc("Inventory Status.xlsx"));
    EXPECT_EQ(sheet.values(1), QJsonArray{name});
    EXPECT_EQ(sheet.table(8),
              (QList<QJsonArray>{{material[0], material[1], unit, 1, 1}, {cutOff, "O-2", "kg", 1, 1}}));

    const QJsonArray body = docxBody(doc("Inventory Status.docx"));
    EXPECT_EQ(paragraphAt(body, 1), name + "\n\nInventory Status Report");
    EXPECT_EQ(tableRows(body, 2), (QList<QStringList>{{material[0], material[1], unit, "1.0", "1.0"},
                                                      {cutOff, "O-2", "kg", "1.0", "1.0"}}));

    // Qt's PDF writer draws the character as nothing, with the font's blank glyph and no width, and
    // names that glyph by the first character that has it (a tab, in DejaVu Sans), so no PDF reader gives it
    // back. Drawing it must leave every text as it reads without it.
    QStringList words;
    for (const poppler::Word& word : poppler::words(doc("Inventory Status.pdf"))) words << word.text;
    for (const QString& text : {name, material[0], material[1], unit, cutOff}) {
        EXPECT_TRUE(words.contains(text.mid(1)) || words.contains(text)) << text.toStdString();
    }
}
