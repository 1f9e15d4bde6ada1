// A value that no document can hold: a figure that is not finite, which only another program can
// store, and a text longer than a spreadsheet cell takes. Every document that would show it fails
// with a message naming the chosen file, the field and the record as the user finds them, and leaves
// an old file as it was with nothing beside it.
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <SQLiteCpp/Statement.h>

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

// What an export comes to: the cause after the chosen file, or written when empty.
using Outcome = std::pair<Export, QString>;

void execute(const char* sql) {
    QuorrelDB::Connection().exec(sql);
}

void renameMaterial12(const QString& name) {
    QuorrelDB::UpdateMaterial(12, name, "S012", "kg", 2.5, 5, 2);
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
         [] { QuorrelDB::UpdateProject(kProject, "Box", QString(40000, 'd'), 1, 30, 25); },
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
