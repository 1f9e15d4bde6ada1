// A value that no document can hold: a figure that is not finite, which only another program can
// store, and a text longer than a spreadsheet cell takes. Every document that would show it fails
// with a message naming the chosen file, the field and the record as the user finds them, and leaves
// an old file as it was with nothing beside it.
#include "tests/export/DocxReader.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <SQLiteCpp/Statement.h>

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <string>
#include <utility>

namespace {

// One export of the fixture's data: what a failure begins with, the file it writes, and the call,
// which returns false only for a receipt that was not written.
struct Export {
    const char* prefix;
    const char* file;
    std::function<bool(ExportManager&, const QString&)> run;
};

// The project every invoice here is made for.
constexpr std::int64_t kProject = 3;

const Export kInventoryPdf = {
    "PDF material export failed: ", "Inventory.pdf",
    [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusPDF(f), true; }};
const Export kInventoryDocx = {
    "DOCX material export failed: ", "Inventory.docx",
    [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusDOCX(f), true; }};
const Export kInventoryXlsx = {
    "XLSX inventory export failed: ", "Inventory.xlsx",
    [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusXLSX(f), true; }};
const Export kLowStockPdf = {"PDF material export failed: ", "Low Stock.pdf",
                             [](ExportManager& e, const QString& f) { return e.ExportLowStockPDF(f), true; }};
const Export kLowStockDocx = {
    "DOCX material export failed: ", "Low Stock.docx",
    [](ExportManager& e, const QString& f) { return e.ExportLowStockDOCX(f), true; }};
const Export kLowStockXlsx = {
    "XLSX low-stock export failed: ", "Low Stock.xlsx",
    [](ExportManager& e, const QString& f) { return e.ExportLowStockXLSX(f), true; }};
const Export kInvoicePdf = {
    "PDF invoice export failed: ", "Invoice.pdf",
    [](ExportManager& e, const QString& f) { return e.ExportInvoicePDF(kProject, f), true; }};
const Export kInvoiceDocx = {
    "DOCX invoice export failed: ", "Invoice.docx",
    [](ExportManager& e, const QString& f) { return e.ExportInvoiceDOCX(kProject, f), true; }};
const Export kInvoiceXlsx = {
    "XLSX invoice export failed: ", "Invoice.xlsx",
    [](ExportManager& e, const QString& f) { return e.ExportInvoiceXLSX(kProject, f), true; }};

Export receiptPdf(const VectorList& items) {
    return {"PDF receipt export failed: ", "Receipt.pdf",
            [items](ExportManager& e, const QString& f) { return e.ExportReceiptPDF(items, 5, f); }};
}
Export receiptDocx(const VectorList& items) {
    return {"DOCX receipt export failed: ", "Receipt.docx",
            [items](ExportManager& e, const QString& f) { return e.ExportReceiptDOCX(items, 5, f); }};
}
Export receiptXlsx(const VectorList& items) {
    return {"XLSX receipt export failed: ", "Receipt.xlsx",
            [items](ExportManager& e, const QString& f) { return e.ExportReceiptXLSX(items, 5, f); }};
}

VectorList receiptOf(const QList<QStringList>& rows) {
    VectorList items;
    for (const QStringList& row : rows) items.rows.push_back(row);
    return items;
}

// The three receipts of a line for project 1 and a line for the fixture's project.
QList<Export> receiptsOfTheProject() {
    const VectorList items = receiptOf({{"1", "Stool", "37.5", "1", "37.5"}, {"3", "Box", "55", "2", "110"}});
    return {receiptPdf(items), receiptDocx(items), receiptXlsx(items)};
}

// What an export comes to: the cause after the chosen file, or written when empty.
using Outcome = std::pair<Export, QString>;

void execute(const char* sql) {
    QuorrelDB::Connection().exec(sql);
}

void renameMaterial12(const QString& name) {
    QuorrelDB::OverwriteMaterial(12, name, "S012", "kg", 2.5, 5, 2);
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units

// Whether any cell of the sheet reads back as the text.
bool holds(const openpyxl::Sheet& sheet, const QString& text) {
    for (const auto& [row, cells] : sheet.rows) {
        for (const openpyxl::Cell& cell : cells) {
            if (cell.value == QJsonValue(text)) return true;
        }
    }
    return false;
}

}  // namespace

// Twelve materials, "M001" to "M012", two tools and three projects; the third uses material 12 and
// tool 2.
class RefusedValueTest : public ExportTest {
protected:
    void SetUp() override { seed(); }

    static void seed() {
        addMaterials(12);
        QuorrelDB::AddTool("Lathe", 1200, 400);
        QuorrelDB::AddTool("Saw", 300, 100);
        for (const char* name : {"Stool", "Shelf", "Box"}) QuorrelDB::AddProject(name, "", 1, 30, 25);
        QuorrelDB::AddProjectMaterial(kProject, 12, 2);
        QuorrelDB::AddProjectTool(kProject, 2, 3);
    }

    // A fresh database with the fixture, for the next case.
    void reseed() {
        db.reset();
        db.emplace();
        seed();
    }

    // Opens the database again, as the user opens a file that another program has written to: every
    // project is costed afresh.
    void reopen() {
        QuorrelDB::OpenDatabase(db->path());
        ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
    }

    // Runs the export over an old file. Refused: the message names the file and the cause, a receipt
    // says it was not written, the old file stays byte for byte and nothing is left beside it.
    // Otherwise the document is written without a word. Returns the document's path.
    QString expectOutcome(const Export& e, const QString& cause) {
        const QString destination = doc(e.file);
        SCOPED_TRACE(std::string(e.prefix) + e.file);
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        const QStringList entries = folderEntries(docs.path());
        rec->messages.clear();
        const bool written = e.run(exporter, destination);
        if (cause.isEmpty()) {
            EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
            EXPECT_NE(FileState::of(destination).bytes, before.bytes);
        } else {
            EXPECT_EQ(written, !QString(e.file).startsWith("Receipt"));
            EXPECT_EQ(rec->messages.join('\n').toStdString(),
                      (e.prefix + destination + ": " + cause).toStdString());
            EXPECT_EQ(FileState::of(destination), before);
        }
        EXPECT_EQ(folderEntries(docs.path()), entries);
        return destination;
    }
};

// A figure that is not finite fails every document that shows it, whatever its format, naming the
// field that holds it and the record. The PDF and Word documents show a quantity as the database's own
// text and fail on the amounts worked out of it; a workbook holds the quantity itself as a number and
// fails there. A document that does not show the figure is written.
TEST_F(RefusedValueTest, AFigureThatIsNotFiniteIsNamed) {
    const QString cost = "the unit cost of material 12 in project 3 is not a finite number (inf).";
    const QString price = "the final price of project 3 is not a finite number (inf).";
    const QString subtotal = "the subtotal of the receipt is not a finite number (inf).";
    const VectorList overflowing =
        receiptOf({{"1", "A", "1e308", "1", "1e308"}, {"1", "B", "1e308", "1", "1e308"}});
    struct Case {
        const char* what;
        const char* change;  // as another program could store it; SQLite stores 1e999 as an infinity
        QList<Outcome> outcomes;
    };
    const Case cases[] = {
        {"a material's cost",
         "UPDATE materials SET cost_per_unit = 1e999 WHERE id = 12",
         {{kInventoryXlsx, "the cost per unit of material 12 is not a finite number (inf)."},
          {kInventoryPdf, ""},
          {kInventoryDocx, ""},
          {kLowStockXlsx, ""},
          {kInvoicePdf, cost},
          {kInvoiceDocx, cost},
          {kInvoiceXlsx, cost}}},
        {"a material line's quantity",
         "UPDATE project_materials SET quantity_used = -1e999 WHERE material_id = 12",
         {{kInvoicePdf, "the line cost of material 12 in project 3 is not a finite number (-inf)."},
          {kInvoiceDocx, "the line cost of material 12 in project 3 is not a finite number (-inf)."},
          {kInvoiceXlsx, "the quantity of material 12 in project 3 is not a finite number (-inf)."}}},
        {"a tool line's hours",
         "UPDATE project_tools SET hours_used = 1e999 WHERE tool_id = 2",
         {{kInvoicePdf, "the line cost of tool 2 in project 3 is not a finite number (inf)."},
          {kInvoiceDocx, "the line cost of tool 2 in project 3 is not a finite number (inf)."},
          {kInvoiceXlsx, "the number of hours of tool 2 in project 3 is not a finite number (inf)."}}},
        {"a project's price",
         "UPDATE projects SET final_price = 1e999 WHERE id = 3",
         {{kInvoicePdf, price}, {kInvoiceDocx, price}, {kInvoiceXlsx, price}}},
        {"a receipt's subtotal beyond the range of numbers",
         "",
         {{receiptPdf(overflowing), subtotal},
          {receiptDocx(overflowing), subtotal},
          {receiptXlsx(overflowing), subtotal}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reseed();
        if (*c.change != '\0') execute(c.change);
        for (const auto& [e, cause] : c.outcomes) expectOutcome(e, cause);
    }
}

// A text longer than a spreadsheet cell holds, counted as spreadsheet programs count it (a character
// beyond the Basic Multilingual Plane counts twice), fails the workbook that shows it, naming the
// field and the record; a text that just fits is written and reads back whole. A text with runs like
// "_x0041_", which the file stores 6 characters longer each, must fit in that form.
TEST_F(RefusedValueTest, ATextLongerThanACellHoldsIsNamed) {
    const QString fits = QString(32767, QLatin1Char('x'));
    const QString tooLong = QString(32768, QLatin1Char('x'));
    const QString emojiFits = kEmoji.repeated(16383) + "a";
    const QString emojiTooLong = kEmoji.repeated(16384);
    const QString limit = "; a spreadsheet cell holds at most 32,767.";
    const QString tooLongCause = " is 32,768 characters long" + limit;
    struct Case {
        const char* what;
        std::function<void()> store;
        Outcome outcome;
        QString readsBack = {};  // what a written workbook holds in one of its cells
    };
    const Case cases[] = {
        {"a material's name of 32,768 letters",
         [&] { renameMaterial12(tooLong); },
         {kInventoryXlsx, "the name of material 12" + tooLongCause}},
        {"the same on an invoice's line",
         [&] { renameMaterial12(tooLong); },
         {kInvoiceXlsx, "the name of material 12 in project 3" + tooLongCause}},
        {"a material's name of 32,767 letters", [&] { renameMaterial12(fits); }, {kInventoryXlsx, ""}, fits},
        {"a material's name of 16,384 emoji",
         [&] { renameMaterial12(emojiTooLong); },
         {kInventoryXlsx, "the name of material 12" + tooLongCause}},
        {"a material's name of 16,383 emoji and a letter",
         [&] { renameMaterial12(emojiFits); },
         {kInventoryXlsx, ""},
         emojiFits},
        {"a material's name of 2,572 runs like _x0041_",
         [&] { renameMaterial12(QString("_x0041_").repeated(2572)); },
         {kInventoryXlsx,
          "the name of material 12 holds 2,572 runs like \"_x0041_\" that a spreadsheet file "
          "stores 6 characters longer each, which makes it 33,436 characters long there" +
              limit}},
        {"a project's description",
         [] { QuorrelDB::OverwriteProject(kProject, "Box", QString(40000, 'd'), 1, 30, 25); },
         {kInvoiceXlsx, "the description of project 3 is 40,000 characters long" + limit}},
        {"a receipt's project of 16,384 emoji on its second line",
         [] {},
         {receiptXlsx(receiptOf({{"1", "Stool", "40", "1", "40"}, {"2", emojiTooLong, "30", "1", "30"}})),
          "the project name on line 2 of the receipt" + tooLongCause}},
        {"a receipt's project of 16,383 emoji and a letter",
         [] {},
         {receiptXlsx(receiptOf({{"1", emojiFits, "40", "1", "40"}})), ""},
         emojiFits},
        {"the business name",
         [&] { setBusinessProfile(tooLong, "", ""); },
         {kLowStockXlsx, "the business name" + tooLongCause}},
        {"the business address",
         [&] { setBusinessProfile("Ashwood", tooLong, ""); },
         {kLowStockXlsx, "the business address" + tooLongCause}},
        // "Phone: " and 32,761 digits.
        {"the contact line",
         [] { setBusinessProfile("Ashwood", "", QString(32761, '5')); },
         {kLowStockXlsx, "the contact line of the business profile" + tooLongCause}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reseed();
        c.store();
        const auto& [e, cause] = c.outcome;
        const QString destination = expectOutcome(e, cause);
        if (!c.readsBack.isEmpty()) {
            EXPECT_TRUE(holds(openpyxl::read(destination), c.readsBack));
        }
    }
}

// A project figure that the costing at open could not work out is stored as 0, and every document
// that shows it or sells the project refuses it, never printing the 0: the invoice in every format, and
// a receipt by the line that sells the project. The refusal names what stopped the costing, by field,
// record and stored value, or says that the figure itself is not finite. A workbook holds the project's
// own figures as numbers and refuses one that is not finite there first. A receipt's line for a project
// that is gone is refused by line.
TEST_F(RefusedValueTest, AFigureTheCostingCouldNotWorkOutIsNamed) {
    const QString cost = "the calculated cost of project 3 cannot be worked out: ";
    const QString price = "the final price of project 3 cannot be worked out: ";
    const QString sold = "the final price of project 3 on line 2 of the receipt cannot be worked out: ";
    const QList<Export> receipts = receiptsOfTheProject();
    struct Case {
        const char* what;
        const char* change;  // as another program could store it; SQLite stores 1e999 as an infinity
        QList<Outcome> outcomes;
    };
    const QString markup = "the markup percentage of project 3 is not a finite number (inf).";
    const QString hours = "the number of labor hours of project 3 is not a finite number (inf).";
    const QString labor = "the labor cost of project 3 is not a finite number (inf).";
    const QString materialCost = "the cost per unit of material 12 is not a finite number (inf).";
    const QString lifespan = "the lifespan in hours of tool 2 is not a finite number (inf).";
    const QString upward = "the line cost of material 12 in project 3 is not a finite number (inf).";
    const QString downward = "the line cost of material 1 in project 3 is not a finite number (-inf).";
    const Case cases[] = {
        {"an infinite markup: the cost is 44, the price no number",
         "UPDATE projects SET markup_percentage = 1e999 WHERE id = 3",
         {{kInvoicePdf, price + markup},
          {kInvoiceDocx, price + markup},
          {kInvoiceXlsx, price + markup},
          {receipts[0], sold + markup},
          {receipts[1], sold + markup},
          {receipts[2], sold + markup}}},
        {"infinite labour hours, which the PDF and Word documents show as the database keeps them",
         "UPDATE projects SET labor_hours = 1e999 WHERE id = 3",
         {{kInvoicePdf, cost + hours},
          {kInvoiceDocx, cost + hours},
          {kInvoiceXlsx, hours},
          {receipts[0], sold + hours},
          {receipts[1], sold + hours},
          {receipts[2], sold + hours}}},
        {"an hourly rate whose product with the hours overflows",
         "UPDATE projects SET labor_hours = 2, hourly_labor_rate = 1e308 WHERE id = 3",
         {{kInvoicePdf, cost + labor},
          {kInvoiceDocx, cost + labor},
          {kInvoiceXlsx, cost + labor},
          {receipts[2], sold + labor}}},
        {"a price that overflows only in its markup",
         "UPDATE projects SET labor_hours = 1e300, hourly_labor_rate = 1.5e8 WHERE id = 3",
         {{kInvoicePdf, "the final price of project 3 is not a finite number (inf)."},
          {receipts[1],
           "the final price of project 3 on line 2 of the receipt is not a finite number (inf)."}}},
        {"an infinite cost of a material the project uses",
         "UPDATE materials SET cost_per_unit = 1e999 WHERE id = 12",
         {{kInvoicePdf, cost + materialCost},
          {kInvoiceDocx, cost + materialCost},
          {kInvoiceXlsx, cost + materialCost},
          {receipts[0], sold + materialCost},
          {kInventoryPdf, ""},
          {kInventoryXlsx, materialCost}}},
        {"an infinite lifespan of a tool the project uses, which would make its rate 0",
         "UPDATE tools SET lifespan_hours = 1e999 WHERE id = 2",
         {{kInvoicePdf, cost + lifespan},
          {kInvoiceDocx, cost + lifespan},
          {kInvoiceXlsx, cost + lifespan},
          {receipts[1], sold + lifespan}}},
        // Each line is a product of finite numbers that overflows; their sum, +inf and -inf, is no number.
        {"lines whose costs overflow both ways",
         "UPDATE materials SET cost_per_unit = 1e200 WHERE id = 12; UPDATE materials SET cost_per_unit = "
         "-1e200 WHERE id = 1; UPDATE project_materials SET quantity_used = 1e200; INSERT INTO "
         "project_materials VALUES (3, 1, 1e200), (3, 2, 1)",
         {{kInvoicePdf, cost + downward},
          {kInvoiceDocx, cost + downward},
          {kInvoiceXlsx, cost + downward},
          {receipts[0], sold + downward},
          {receipts[1], sold + downward},
          {receipts[2], sold + downward}}},
        {"a line whose cost overflows",
         "UPDATE materials SET cost_per_unit = 1e200 WHERE id = 12; UPDATE project_materials SET "
         "quantity_used = 1e200",
         {{kInvoicePdf, cost + upward}, {kInvoiceXlsx, cost + upward}, {receipts[2], sold + upward}}},
        {"a receipt line for a project that is gone",
         "DELETE FROM projects WHERE id = 3",
         {{receipts[0], "project 3 on line 2 of the receipt no longer exists."},
          {receipts[1], "project 3 on line 2 of the receipt no longer exists."},
          {receipts[2], "project 3 on line 2 of the receipt no longer exists."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reseed();
        execute(c.change);
        reopen();
        for (const auto& [e, cause] : c.outcomes) expectOutcome(e, cause);
    }
}

// A text (or a blob) that another program wrote into a number column is refused in every document
// that shows it or works something out from it, by field and record, in PDF, Word and workbook alike:
// never shown as its text, nor as the number the database would make of its first digits ("12,5" as
// 12). A project costed from one has no figures, as for a figure that is not finite, and its invoice
// and every receipt that sells it name the value where it stands. Where the file was changed while it
// was open, the project's stored figures are still its own, and the invoice names the value on the
// line.
TEST_F(RefusedValueTest, ATextInANumberColumnIsNamed) {
    const QString cost = "the calculated cost of project 3 cannot be worked out: ";
    const QString sold = "the final price of project 3 on line 2 of the receipt cannot be worked out: ";
    const QList<Export> receipts = receiptsOfTheProject();
    struct Case {
        const char* what;
        const char* change;
        bool reopened;  // the file opened again after the change, or changed while open
        QList<Outcome> outcomes;
    };
    const QString unitCost = "the unit cost of material 12 in project 3 is not a number (\"12,5\").";
    const QString stock = "the current stock of material 12 is not a number (\"abc\").";
    const QString alert = "the low-stock alert of material 12 is not a number (\"12,5\").";
    const QString costPerUnit = "the cost per unit of material 12 is not a number (\"12,5\").";
    const QString bytes = "the cost per unit of material 12 is not a number (2 bytes of binary data).";
    const QString laborHours = "the number of labor hours of project 3 is not a number (\"one\").";
    const QString rate = "the hourly rate of project 3 is not a number (\"30 $\").";
    const QString markup = "the markup percentage of project 3 is not a number (\"25%\").";
    // A value on a line that stops the costing, named on the invoice and every receipt after the open.
    const auto stopped = [&](const QString& stop) {
        return QList<Outcome>{{kInvoicePdf, cost + stop},  {kInvoiceDocx, cost + stop},
                              {kInvoiceXlsx, cost + stop}, {receipts[0], sold + stop},
                              {receipts[1], sold + stop},  {receipts[2], sold + stop}};
    };
    const Case cases[] = {
        {"a material's cost per unit, changed while open",
         "UPDATE materials SET cost_per_unit = '12,5' WHERE id = 12",
         false,
         {{kInventoryXlsx, "the cost per unit of material 12 is not a number (\"12,5\")."},
          {kInventoryPdf, ""},
          {kInventoryDocx, ""},
          {kLowStockXlsx, ""},
          {kInvoicePdf, unitCost},
          {kInvoiceDocx, unitCost},
          {kInvoiceXlsx, unitCost}}},
        {"a material's cost per unit, then opened",
         "UPDATE materials SET cost_per_unit = '12,5' WHERE id = 12", true, stopped(costPerUnit)},
        {"a material's cost per unit as bytes",
         "UPDATE materials SET cost_per_unit = x'3132' WHERE id = 12",
         true,
         {{kInventoryXlsx, bytes}, {kInvoicePdf, cost + bytes}, {receipts[1], sold + bytes}}},
        {"a material line's quantity, then opened",
         "UPDATE project_materials SET quantity_used = 'two' WHERE material_id = 12", true,
         stopped("the quantity of material 12 in project 3 is not a number (\"two\").")},
        {"a tool line's hours, then opened", "UPDATE project_tools SET hours_used = '3 h' WHERE tool_id = 2",
         true, stopped("the number of hours of tool 2 in project 3 is not a number (\"3 h\").")},
        {"a tool's purchase cost, then opened", "UPDATE tools SET purchase_cost = '300,5' WHERE id = 2", true,
         stopped("the purchase cost of tool 2 is not a number (\"300,5\").")},
        {"a tool's lifespan, then opened", "UPDATE tools SET lifespan_hours = 'ten' WHERE id = 2", true,
         stopped("the lifespan in hours of tool 2 is not a number (\"ten\").")},
        // Whether such a material is low on stock cannot be told: the low-stock report names it too.
        {"a material's stock",
         "UPDATE materials SET current_stock = 'abc' WHERE id = 12",
         true,
         {{kInventoryPdf, stock},
          {kInventoryDocx, stock},
          {kInventoryXlsx, stock},
          {kLowStockPdf, stock},
          {kLowStockDocx, stock},
          {kLowStockXlsx, stock},
          {kInvoicePdf, ""},
          {receipts[2], ""}}},
        {"a material's alert level",
         "UPDATE materials SET low_stock_alert = '12,5' WHERE id = 12",
         true,
         {{kInventoryPdf, alert},
          {kInventoryDocx, alert},
          {kInventoryXlsx, ""},
          {kLowStockPdf, alert},
          {kLowStockDocx, alert},
          {kLowStockXlsx, alert}}},
        {"a material line's quantity",
         "UPDATE project_materials SET quantity_used = 'two' WHERE material_id = 12",
         false,
         {{kInvoicePdf, "the quantity of material 12 in project 3 is not a number (\"two\")."},
          {kInvoiceDocx, "the quantity of material 12 in project 3 is not a number (\"two\")."},
          {kInvoiceXlsx, "the quantity of material 12 in project 3 is not a number (\"two\")."}}},
        // The database works the tool's rate out of the first digits, 3.005 an hour.
        {"a tool's purchase cost",
         "UPDATE tools SET purchase_cost = '300,5' WHERE id = 2",
         false,
         {{kInvoicePdf, "the purchase cost of tool 2 in project 3 is not a number (\"300,5\")."},
          {kInvoiceDocx, "the purchase cost of tool 2 in project 3 is not a number (\"300,5\")."},
          {kInvoiceXlsx, "the purchase cost of tool 2 in project 3 is not a number (\"300,5\")."}}},
        {"a project's labour hours",
         "UPDATE projects SET labor_hours = 'one' WHERE id = 3",
         true,
         {{kInvoicePdf, laborHours},
          {kInvoiceDocx, laborHours},
          {kInvoiceXlsx, laborHours},
          {receipts[1], sold + laborHours}}},
        {"a project's hourly rate",
         "UPDATE projects SET hourly_labor_rate = '30 $' WHERE id = 3",
         true,
         {{kInvoicePdf, rate}, {kInvoiceDocx, rate}, {kInvoiceXlsx, rate}, {receipts[2], sold + rate}}},
        {"a project's markup, which no invoice shows",
         "UPDATE projects SET markup_percentage = '25%' WHERE id = 3",
         true,
         {{kInvoicePdf, "the final price of project 3 cannot be worked out: " + markup},
          {kInvoiceDocx, "the final price of project 3 cannot be worked out: " + markup},
          {kInvoiceXlsx, "the final price of project 3 cannot be worked out: " + markup},
          {receipts[0], sold + markup}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reseed();
        execute(c.change);
        if (c.reopened) reopen();
        for (const auto& [e, cause] : c.outcomes) expectOutcome(e, cause);
    }
}

// A project that the costing could not work out leaves every other project as it was: their invoices
// and receipts are written with their own figures, as the independent readers read them back.
TEST_F(RefusedValueTest, OtherProjectsKeepTheirFigures) {
    execute("UPDATE projects SET markup_percentage = 1e999 WHERE id = 3");
    execute("UPDATE materials SET cost_per_unit = '12,5' WHERE id = 12");
    // Lines that overflow both ways, in another project.
    execute(
        "UPDATE materials SET cost_per_unit = 1e200 WHERE id = 1; UPDATE materials SET cost_per_unit = "
        "-1e200 WHERE id = 2; INSERT INTO project_materials VALUES (2, 1, 1e200), (2, 2, 1e200)");
    reopen();
    const VectorList items = receiptOf({{"1", "Stool", "37.5", "2", "75"}});
    exporter.ExportInvoicePDF(1, doc("Invoice.pdf"));
    exporter.ExportInvoiceDOCX(1, doc("Invoice.docx"));
    exporter.ExportInvoiceXLSX(1, doc("Invoice.xlsx"));
    EXPECT_TRUE(exporter.ExportReceiptPDF(items, 0, doc("Receipt.pdf")));
    EXPECT_TRUE(exporter.ExportReceiptDOCX(items, 0, doc("Receipt.docx")));
    EXPECT_TRUE(exporter.ExportReceiptXLSX(items, 0, doc("Receipt.xlsx")));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    const QString pdf = poppler::pageTexts(doc("Invoice.pdf")).join('\n');
    EXPECT_TRUE(pdf.contains("Calculated Cost: $30.00")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Final Price: $37.50")) << pdf.toStdString();
    const QString word =
        readDocx(doc("Invoice.docx")).value("body").toArray()[1].toObject().value("paragraph").toString();
    EXPECT_TRUE(word.endsWith("Calculated Cost: $30.00\nFinal Price: $37.50")) << word.toStdString();
    const openpyxl::Sheet invoice = openpyxl::read(doc("Invoice.xlsx"));
    EXPECT_EQ(invoice.values(12), (QJsonArray{"Calculated Cost", 30}));
    EXPECT_EQ(invoice.values(13), (QJsonArray{"Final Price", 37.5}));

    EXPECT_TRUE(poppler::pageTexts(doc("Receipt.pdf"))[0].simplified().contains("Stool $37.50 2 $75.00"));
    const QJsonArray wordItems =
        readDocx(doc("Receipt.docx")).value("body").toArray()[2].toObject().value("table").toArray();
    EXPECT_EQ(wordItems[1].toObject().value("cells").toArray(),
              (QJsonArray{"Stool", "$37.50", "2", "$75.00"}));
    EXPECT_EQ(openpyxl::read(doc("Receipt.xlsx")).values(8), (QJsonArray{"Stool", 37.5, 2, 75}));
}
