// The four Word documents as an independent reader sees them (python-docx, run as the system's Python):
// the logo paragraph, the text paragraph, the tables with their heading rows, borders and cell texts.
#include "tests/export/DocxReader.h"
#include "tests/export/ExportTestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

constexpr qint64 kEmuPerPixel = 9525;

QJsonObject paragraph(const QString& text, const QJsonValue& alignment = QJsonValue::Null) {
    return {{"paragraph", text}, {"alignment", alignment}};
}

QJsonObject row(bool header, const QStringList& cells) {
    return {{"header", header}, {"cells", QJsonArray::fromStringList(cells)}};
}

// A table with the grey grid every document gives its tables: darker outer edges, lighter inner lines.
QJsonObject table(int columns, const QList<QJsonObject>& rows) {
    const QJsonObject dark{{"val", "single"}, {"sz", "4"}, {"space", "0"}, {"color", "737373"}};
    const QJsonObject light{{"val", "single"}, {"sz", "4"}, {"space", "0"}, {"color", "A6A6A6"}};
    QJsonArray rowArray;
    for (const QJsonObject& r : rows) rowArray.append(r);
    return {{"table", rowArray},
            {"grid", columns},
            {"borders", QJsonObject{{"top", dark},
                                    {"left", dark},
                                    {"bottom", dark},
                                    {"right", dark},
                                    {"insideH", light},
                                    {"insideV", light}}}};
}

QJsonArray blocks(const QList<QJsonObject>& objects) {
    QJsonArray array;
    for (const QJsonObject& o : objects) array.append(o);
    return array;
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Texts that would break the markup if they were not escaped, and a character XML cannot hold at all.
const QString kHostileName = QStringLiteral("Maple <w:t>&amp;\u0001 Oak");
const QString kHostileNameRead = QStringLiteral("Maple <w:t>&amp; Oak");

}  // namespace

class DocxDocumentsTest : public ExportTest {};

// Both materials reports: the logo right-aligned in the first paragraph, the header and title below
// it, and one row per material in name order (capitals first) with the values as the database
// writes them. The low-stock report keeps a material whose stock equals its alert level.
TEST_F(DocxDocumentsTest, MaterialsReports) {
    const QByteArray logo = pictureBytes(600, 400);
    setBusinessProfile(kHostileName, "12 Elm St\nSuite 4", "555-0100", logo);
    QuorrelDB::AddMaterial("walnut", "", "board", 3, 2, 2);
    QuorrelDB::AddMaterial("Oak <w:t>&amp;\u0001 board", "O-1", "board", 9, 1.5, 2);
    QuorrelDB::AddMaterial("Birch", "B-1", "sheet", 4, 10, 2);

    const QList<QJsonObject> birch = {row(false, {"Birch", "B-1", "sheet", "10.0", "2.0"})};
    const QList<QJsonObject> lowOnes = {row(false, {"Oak <w:t>&amp; board", "O-1", "board", "1.5", "2.0"}),
                                        row(false, {"walnut", "", "board", "2.0", "2.0"})};
    const QJsonObject headings = row(true, {"Material", "SKU", "Unit", "Current Stock", "Low Alert"});
    struct Case {
        const char* file;
        void (ExportManager::*run)(const QString&);
        QString title;
        QList<QJsonObject> rows;
    };
    const Case cases[] = {
        {"Inventory Status.docx", &ExportManager::ExportInventoryStatusDOCX, "Inventory Status Report",
         QList<QJsonObject>{headings} + birch + lowOnes},
        {"Low Stock Report.docx", &ExportManager::ExportLowStockDOCX, "Low-Stock Reorder Report",
         QList<QJsonObject>{headings} + lowOnes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        (exporter.*c.run)(doc(c.file));
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

        const QJsonObject read = readDocx(doc(c.file));
        EXPECT_EQ(
            read.value("body").toArray(),
            blocks({paragraph("", 2),
                    paragraph(kHostileNameRead + "\n12 Elm St\nSuite 4\nPhone: 555-0100\n\n" + c.title, 0),
                    table(5, c.rows), paragraph("")}));
        EXPECT_EQ(read.value("pictures").toArray(),
                  QJsonArray({QJsonObject{{"width", 90 * kEmuPerPixel},
                                          {"height", 60 * kEmuPerPixel},
                                          {"part", "/word/media/image1.png"},
                                          {"content_type", "image/png"},
                                          {"sha256", sha256(logo)}}}));
    }
    EXPECT_EQ(folderEntries(docs.path()), (QStringList{"Inventory Status.docx", "Low Stock Report.docx"}));
}

// With no logo (or stored bytes that are no picture) the first paragraph stays as the document was
// made, with no alignment; an empty profile leaves the two line ends before the title; no materials
// leave the heading row alone. The document is still written, and nothing is said.
TEST_F(DocxDocumentsTest, NoLogoNoHeaderNoMaterials) {
    for (const QByteArray& logo : {QByteArray(), QByteArray("not a picture")}) {
        SCOPED_TRACE(logo.isEmpty() ? "no logo" : "bytes that are no picture");
        setBusinessProfile("", "", "", logo);
        exporter.ExportInventoryStatusDOCX(doc("Inventory Status.docx"));
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

        const QJsonObject read = readDocx(doc("Inventory Status.docx"));
        EXPECT_EQ(read.value("body").toArray(),
                  blocks({paragraph(""), paragraph("\n\nInventory Status Report", 0),
                          table(5, {row(true, {"Material", "SKU", "Unit", "Current Stock", "Low Alert"})}),
                          paragraph("")}));
        EXPECT_EQ(read.value("pictures").toArray(), QJsonArray());
    }
}

// The logo is fitted into 180 x 60 with one factor for both sides, enlarged when it is smaller; the
// stored bytes go into the document unchanged, under the document's own media name whatever the
// logo's file name, and a file name ending in ".jpg" or ".jpeg" in any case marks JPEG data.
TEST_F(DocxDocumentsTest, LogoIsFittedAndStoredAsItIs) {
    struct Case {
        int width, height;
        qint64 fittedWidth, fittedHeight;
        const char* fileName = "My Logo.png";
    };
    const Case cases[] = {
        {600, 400, 90, 60},
        {900, 100, 180, 20},
        {960, 540, 107, 60},
        {500, 120, 180, 43},
        {180, 60, 180, 60},
        {30, 10, 180, 60},
        {1, 1, 60, 60},
        // 0.45 pixels high would round to nothing; the picture keeps one pixel.
        {4000, 10, 180, 1},
        {40, 50, 48, 60, "Logo.JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 x %2, %3").arg(c.width).arg(c.height).arg(c.fileName).toStdString());
        const bool jpeg = QString(c.fileName).endsWith(".JPEG");
        const QByteArray logo = pictureBytes(c.width, c.height, jpeg ? "JPEG" : "PNG");
        QuorrelDB::OverwriteBusinessProfile("Ashwood", "", "", "", "", logo, c.fileName);
        exporter.ExportLowStockDOCX(doc("Low Stock Report.docx"));
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

        const QJsonObject read = readDocx(doc("Low Stock Report.docx"));
        EXPECT_EQ(read.value("body").toArray().first(), paragraph("", 2));
        EXPECT_EQ(
            read.value("pictures").toArray(),
            QJsonArray({QJsonObject{{"width", c.fittedWidth * kEmuPerPixel},
                                    {"height", c.fittedHeight * kEmuPerPixel},
                                    {"part", jpeg ? "/word/media/image1.jpeg" : "/word/media/image1.png"},
                                    {"content_type", jpeg ? "image/jpeg" : "image/png"},
                                    {"sha256", sha256(logo)}}}));
    }
}

// The invoice: the field lines under the header, money in "$#,##0.00" and every other value as the
// database writes it; line costs worked out from the materials and tools as they are now, while the
// calculated cost and the final price are the project's stored ones. A project without lines keeps
// its two tables at their heading rows; the final-price table is never a heading row.
TEST_F(DocxDocumentsTest, InvoiceShowsTheProjectAsStored) {
    setBusinessProfile(kHostileName, "", "");
    QuorrelDB::AddMaterial("Walnut", "W-1", "board", 1234.5, 10, 1);
    QuorrelDB::AddMaterial("ash", "", "board", 2, 10, 1);
    QuorrelDB::AddTool("Lathe", 1200, 400);
    QuorrelDB::AddProject("Walnut stool", "Three legs, oiled", 2.5, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 1.5);
    QuorrelDB::AddProjectTool(1, 1, 2);
    QuorrelDB::AddProject("Sketch", "", 0, 0, 0);
    // Stored costs are not worked out again until the project is saved or the database opened.
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = 1000 WHERE id = 1");
    QuorrelDB::Connection().exec("INSERT INTO project_materials VALUES (1, 2, 3)");

    const QJsonObject materialHeadings =
        row(true, {"Material", "SKU", "Unit", "Quantity", "Unit Cost", "Line Cost"});
    const QJsonObject toolHeadings = row(true, {"Tool", "Hours", "Rate", "Line Cost"});
    struct Case {
        std::int64_t project;
        QString fields;
        QList<QJsonObject> materials, tools;
        QString finalPrice;
    };
    const Case cases[] = {
        {1,
         "Project: Walnut stool\nDescription: Three legs, oiled\nLabor Hours: 2.5\nHourly Rate: 30.0\n"
         "Calculated Cost: $1,932.75\nFinal Price: $2,415.94",
         {materialHeadings, row(false, {"Walnut", "W-1", "board", "1.5", "$1,000.00", "$1,500.00"}),
          row(false, {"ash", "", "board", "3.0", "$2.00", "$6.00"})},
         {toolHeadings, row(false, {"Lathe", "2.0", "$3.00", "$6.00"})},
         "$2,415.94"},
        {2,
         "Project: Sketch\nDescription: \nLabor Hours: 0.0\nHourly Rate: 0.0\nCalculated Cost: $0.00\n"
         "Final Price: $0.00",
         {materialHeadings},
         {toolHeadings},
         "$0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        exporter.ExportInvoiceDOCX(c.project, doc("Invoice.docx"));
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        const QJsonObject read = readDocx(doc("Invoice.docx"));
        EXPECT_EQ(read.value("body").toArray(),
                  blocks({paragraph(""), paragraph(kHostileNameRead + "\n\nInvoice\n" + c.fields, 0),
                          table(6, c.materials), paragraph(""), table(4, c.tools), paragraph(""),
                          table(2, {row(false, {"Final Price", c.finalPrice})}), paragraph("")}));
    }
}

// The receipt: one row per list row with the name as it stands, money in "$#,##0.00" and the units as
// plain number text; the subtotal adds the line totals as the list holds them, unrounded and not
// worked out again; the tax label shows the percentage to two decimals.
TEST_F(DocxDocumentsTest, ReceiptRowsAndTotals) {
    addProjects(3);
    const QByteArray logo = pictureBytes(900, 100);
    setBusinessProfile("Ashwood", "", "555-0100", logo);
    const QJsonObject headings = row(true, {"Project", "Unit Price", "Units", "Total"});
    struct Case {
        const char* what;
        std::vector<QStringList> rows;
        double percent;
        QList<QJsonObject> items, totals;
    };
    const Case cases[] = {
        {"no items",
         {},
         8.25,
         {headings},
         {row(false, {"Subtotal", "$0.00"}), row(false, {"Sales Tax (8.25%)", "$0.00"}),
          row(false, {"Total", "$0.00"})}},
        {"rounding only on display, a line total taken as it stands, a hostile name",
         {{"1", "Candle", "0.002", "2", "0.004"},
          {"1", "Candle", "0.002", "2", "0.004"},
          {"2", kHostileName, "1234.5", "1.5", "2000"},
          {"3", "", "0.1", "0.0000001", "1e-8"}},
         8.256,
         {headings, row(false, {"Candle", "$0.00", "2", "$0.00"}),
          row(false, {"Candle", "$0.00", "2", "$0.00"}),
          row(false, {kHostileNameRead, "$1,234.50", "1.5", "$2,000.00"}),
          row(false, {"", "$0.10", "0.0000001", "$0.00"})},
         {row(false, {"Subtotal", "$2,000.01"}), row(false, {"Sales Tax (8.26%)", "$165.12"}),
          row(false, {"Total", "$2,165.13"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorList items;
        items.rows = c.rows;
        EXPECT_TRUE(exporter.ExportReceiptDOCX(items, c.percent, doc("Receipt.docx")));
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        const QJsonObject read = readDocx(doc("Receipt.docx"));
        EXPECT_EQ(read.value("body").toArray(),
                  blocks({paragraph("", 2), paragraph("Ashwood\nPhone: 555-0100\n\nReceipt\n\n", 0),
                          table(4, c.items), paragraph(""), table(2, c.totals), paragraph("")}));
        EXPECT_EQ(read.value("pictures").toArray().size(), 1);
    }
}

// A number cell that is no number ends the receipt: its message, false for the receipt window, and
// the old file as it was with nothing beside it.
TEST_F(DocxDocumentsTest, ReceiptWithANonNumberFailsAndKeepsTheOldFile) {
    const QString destination = doc("Receipt.docx");
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    VectorList items;
    items.rows.push_back({"1", "Stool", "40", "1", "40"});
    items.rows.push_back({"1", "Stool", "40", "one", "40"});

    EXPECT_FALSE(exporter.ExportReceiptDOCX(items, 5, destination));

    EXPECT_EQ(rec->messages.join('\n').toStdString(),
              ("DOCX receipt export failed: " + destination + ": \"one\" is not a number.").toStdString());
    EXPECT_EQ(FileState::of(destination), before);
    EXPECT_EQ(folderEntries(docs.path()), QStringList{"Receipt.docx"});
}
