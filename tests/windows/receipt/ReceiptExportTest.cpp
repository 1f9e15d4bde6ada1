// Export Receipt: a document per ticked format, and only after every one of them the sale is booked,
// whole and once. The documents' contents are the exporters' to test; here only what the window hands
// them and what the run does around them.
#include "tests/windows/receipt/ReceiptWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The text of a PDF as poppler reads it.
QString pdfText(const QString& path) {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return QStringLiteral("(unreadable)");
    return QString::fromUtf8(reader.readAllStandardOutput());
}

const char* const kFormatBoxes[] = {"chkXLSX", "chkDOCX", "chkPDF"};

}  // namespace

// Three materials, a shelf of two of them and a box of the third; the receipt sells 2 and 0.5
// shelves on two lines and 3 boxes.
class ReceiptExportTest : public ReceiptWindowTest {
protected:
    void SetUp() override {
        addMaterial("Ash", 100, 96);
        addMaterial("Birch", 100);
        addMaterial("Cedar", 100);
        const std::int64_t shelf = addProject("Shelf", 30);
        QuorrelDB::AddProjectMaterial(shelf, 1, 2);
        QuorrelDB::AddProjectMaterial(shelf, 2, 1);
        const std::int64_t box = addProject("Box", 20);
        QuorrelDB::AddProjectMaterial(box, 3, 4);
    }

    void fillReceipt() const {
        add("Shelf", "2");
        add("Shelf", "0.5");
        add("Box", "3");
    }
    void tickOnly(const QStringList& ticked) const {
        for (const char* box : kFormatBoxes) {
            if (find<QCheckBox>(box)->isChecked() != ticked.contains(box)) tick(box);
        }
    }
    QString doc(const QString& name) const { return db.file(name); }

    const QList<QStringList> untouched{{"100.0"}, {"100.0"}, {"100.0"}};
    const QList<QStringList> soldOnce{{"95.0"}, {"97.5"}, {"88.0"}};
};

// Each format alone and all three together: one dialog per ticked format, in the order XLSX, DOCX, PDF,
// each with its own file type and name; every document written, the stock deducted once, the receipt
// emptied and the main window's counts brought up to date. A second press finds an empty receipt and
// books nothing more.
TEST_F(ReceiptExportTest, CompleteRunWritesEveryTickedFormatAndBooksTheSaleOnce) {
    struct Format {
        const char* box;
        const char* typeName;
        const char* extension;
    };
    const Format formats[] = {
        {"chkXLSX", "excel/xlsx", "xlsx"}, {"chkDOCX", "word/docx", "docx"}, {"chkPDF", "PDF/pdf", "pdf"}};
    const QStringList runs[] = {{"chkXLSX"}, {"chkDOCX"}, {"chkPDF"}, {"chkPDF", "chkXLSX", "chkDOCX"}};
    winMain* main = winMain::instance();
    auto* lowStock = main->findChild<QLabel*>(QStringLiteral("lblLowStockMetric"));
    for (const QStringList& ticked : runs) {
        SCOPED_TRACE(ticked.join(' ').toStdString());
        exec("UPDATE materials SET current_stock = 100");
        main->RefreshDashboard();
        ASSERT_EQ(lowStock->text(), "Low Stock: 0");
        reopen();
        fillReceipt();
        tickOnly(ticked);
        rec->messages.clear();
        rec->fileRequests.clear();
        QList<const Format*> expected;
        for (const Format& f : formats) {
            if (!ticked.contains(f.box)) continue;
            expected.append(&f);
            QFile::remove(doc(QStringLiteral("sale.") + f.extension));
            rec->setNextFileName(doc(QStringLiteral("sale.") + f.extension));
        }
        press("btnExportReceipt");

        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        ASSERT_EQ(rec->fileRequests.size(), expected.size());
        for (int k = 0; k < expected.size(); ++k) {
            const PromptsRecorder::FileRequest& request = rec->fileRequests[k];
            EXPECT_TRUE(request.save);
            ASSERT_EQ(request.types.size(), 1);
            EXPECT_EQ(request.types[0].name, expected[k]->typeName);
            EXPECT_EQ(request.types[0].extension, expected[k]->extension);
            EXPECT_EQ(request.defaultName, QStringLiteral("Receipt.") + expected[k]->extension);
            EXPECT_GT(QFileInfo(doc(QStringLiteral("sale.") + expected[k]->extension)).size(), 0);
        }
        EXPECT_EQ(stock(), soldOnce);
        EXPECT_EQ(items()->rowCount(), 0);
        EXPECT_EQ(totals(), QStringList({"Subtotal: $0.00", "Sales Tax (0%): $0.00", "Total: $0.00"}));
        EXPECT_EQ(lowStock->text(), "Low Stock: 1");
        for (const QString& box : ticked) EXPECT_TRUE(find<QCheckBox>(box.toUtf8().constData())->isChecked());

        press("btnExportReceipt");
        EXPECT_EQ(rec->messages, QStringList({"Add at least one project to the receipt."}));
        EXPECT_EQ(rec->fileRequests.size(), expected.size());
        EXPECT_EQ(stock(), soldOnce);
    }
}

// A run that ends before every ticked document is written books nothing and keeps the receipt.
TEST_F(ReceiptExportTest, RunThatEndsEarlyBooksNothingAndKeepsTheReceipt) {
    struct Case {
        const char* what;
        bool lines;
        QStringList ticked;
        QStringList answers;  // the dialogs' answers in turn; empty text cancels
        int dialogs;
        const char* message;  // how the one message shown begins, or nullptr for none
        const char* kept;     // the document of an earlier format, which stays written
        const char* rate = "0";
    };
    const char* const empty = "Add at least one project to the receipt.";
    const char* const pdfFailed = "PDF receipt export failed: ";
    const char* const docxFailed = "DOCX receipt export failed: ";
    const QString folder = db.dir();
    const QString xlsx = doc("r.xlsx");
    const QString docx = doc("r.docx");
    const QString pdf = doc("r.pdf");
    const QStringList all = {"chkXLSX", "chkDOCX", "chkPDF"};
    const Case cases[] = {
        {"empty receipt", false, {"chkPDF"}, {}, 0, empty, nullptr},
        {"empty receipt, nothing ticked", false, {}, {}, 0, empty, nullptr},
        {"nothing ticked", true, {}, {}, 0, "Select at least one receipt export format.", nullptr},
        {"dialog cancelled", true, {"chkPDF"}, {""}, 1, nullptr, nullptr},
        {"a folder as destination", true, {"chkPDF"}, {folder}, 1, pdfFailed, nullptr},
        {"the last dialog cancelled", true, {"chkXLSX", "chkPDF"}, {xlsx, ""}, 2, nullptr, "r.xlsx"},
        {"the last format fails", true, {"chkDOCX", "chkPDF"}, {docx, folder}, 2, pdfFailed, "r.docx"},
        {"the middle format fails", true, all, {xlsx, folder, pdf}, 2, docxFailed, "r.xlsx"},
        // The documents would sell at no tax, a rate nobody typed: refused as the field refuses it.
        {"a rate over the limit",
         true,
         all,
         {xlsx, docx, pdf},
         0,
         "Could not export the receipt: Sales Tax %: \"2e12\" is too large; the limit is 1,000,000,000,000.",
         nullptr,
         "2e12"},
        // A typo would sell at no tax as well.
        {"a rate that is no number",
         true,
         all,
         {xlsx, docx, pdf},
         0,
         "Could not export the receipt: Sales Tax %: \"8,5\" is not a number.",
         nullptr,
         "8,5"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PromptsRecorder::Installed prompts;  // answers left unused go with it
        reopen();
        if (c.lines) fillReceipt();
        tickOnly(c.ticked);
        type("txtSalesTax", c.rate);
        // Typing a rate says nothing in a message; the export is where it is refused.
        EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
        const QStringList before = totals();
        for (const QString& answer : c.answers) prompts->setNextFileName(answer);
        press("btnExportReceipt");

        EXPECT_EQ(prompts->fileRequests.size(), c.dialogs);
        if (c.message == nullptr) {
            EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
        } else {
            ASSERT_EQ(prompts->messages.size(), 1);
            EXPECT_TRUE(prompts->messages[0].startsWith(c.message)) << prompts->messages[0].toStdString();
        }
        EXPECT_EQ(stock(), untouched);
        EXPECT_EQ(items()->rowCount(), c.lines ? 3 : 0);
        EXPECT_EQ(totals(), before);
        EXPECT_FALSE(QFileInfo::exists(pdf));
        if (c.kept != nullptr) {
            EXPECT_GT(QFileInfo(doc(c.kept)).size(), 0);
            QFile::remove(doc(c.kept));
        }
    }
}

// A rate the file holds that reads as no typed rate, as the window shows it, is refused as a typed one is,
// before any dialog and with no stock taken: the documents would sell at no tax, a rate nobody typed.
TEST_F(ReceiptExportTest, AStoredRateThatDoesNotReadSellsNothing) {
    const struct {
        const char* stored;
        const char* refusal;
    } cases[] = {
        {"8,5", "\"8,5\" is not a number."},
        {"abc", "\"abc\" is not a number."},
        {"8%", "\"8%\" is not a number."},
        {"1e300", "\"1e300\" is too large; the limit is 1,000,000,000,000."},
        {"2000000000000", "\"2000000000000\" is too large; the limit is 1,000,000,000,000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const PromptsRecorder::Installed prompts;
        storeTaxText(c.stored);
        reopen();
        fillReceipt();
        tickOnly({"chkXLSX", "chkDOCX", "chkPDF"});
        for (const char* name : {"r.xlsx", "r.docx", "r.pdf"}) prompts->setNextFileName(doc(name));
        press("btnExportReceipt");
        EXPECT_EQ(prompts->fileRequests.size(), 0);
        EXPECT_EQ(prompts->messages,
                  QStringList(QStringLiteral("Could not export the receipt: Sales Tax %: ") + c.refusal));
        EXPECT_EQ(stock(), untouched);
        EXPECT_EQ(items()->rowCount(), 3);
        EXPECT_EQ(storedTax(), c.stored);
    }
}

// The menu and the receipt's checks ask the engine about many projects at once through its function
// json_each; a table of that name in the file (a user's, another program's) changes nothing of them.
TEST_F(ReceiptExportTest, ATableNamedLikeTheEnginesFunctionChangesNothing) {
    addProject("Gift", 0);  // a price of 0, which the menu weighs against its costing
    exec("CREATE TABLE json_each (value INTEGER)");
    exec("INSERT INTO json_each VALUES (99)");
    open();
    EXPECT_EQ(find<QComboBox>("popProjects")->count(), 3);
    fillReceipt();
    add("Gift", "1");
    tickOnly({"chkXLSX"});
    rec->setNextFileName(doc("r.xlsx"));
    press("btnExportReceipt");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(stock(), soldOnce);
}

// A deduction that fails half-way keeps nothing of it: every stock as before, the receipt on screen,
// and the user told that the documents exist. Pressing again once the cause is gone books it once.
TEST_F(ReceiptExportTest, FailedDeductionLeavesEveryStockAndTheReceipt) {
    exec(
        "CREATE TRIGGER cedar_locked BEFORE UPDATE OF current_stock ON materials WHEN NEW.id = 3 "
        "BEGIN SELECT RAISE(ABORT, 'cedar is being counted'); END");
    open();
    fillReceipt();
    tickOnly({"chkPDF"});
    const QStringList before = totals();
    rec->setNextFileName(doc("first.pdf"));
    press("btnExportReceipt");
    EXPECT_EQ(rec->messages,
              QStringList({"Could not deduct inventory: cedar is being counted\nThe receipt documents were "
                           "written, but no stock was deducted; the receipt stays as it is."}));
    EXPECT_TRUE(QFileInfo::exists(doc("first.pdf")));
    EXPECT_EQ(stock(), untouched);
    EXPECT_EQ(items()->rowCount(), 3);
    EXPECT_EQ(totals(), before);

    exec("DROP TRIGGER cedar_locked");
    rec->messages.clear();
    rec->setNextFileName(doc("second.pdf"));
    press("btnExportReceipt");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(stock(), soldOnce);
    EXPECT_EQ(items()->rowCount(), 0);
}

// A project deleted after its line was added leaves a line that no document may print: every format
// refuses it by line, nothing is written or booked and the receipt stays. Without that line the
// receipt is written and booked as usual.
TEST_F(ReceiptExportTest, ALineWhoseProjectIsGoneIsRefusedInEveryFormat) {
    open();
    fillReceipt();
    QuorrelDB::DeleteProject(2);  // the box, on line 3, from another window
    const QStringList before = totals();
    for (const char* format : {"XLSX", "DOCX", "PDF"}) {
        SCOPED_TRACE(format);
        const QString path = doc(QStringLiteral("gone.") + QString::fromLatin1(format).toLower());
        tickOnly({QStringLiteral("chk") + format});
        rec->messages.clear();
        rec->setNextFileName(path);
        press("btnExportReceipt");
        EXPECT_EQ(rec->messages,
                  QStringList({QString::fromLatin1(format) + " receipt export failed: " + path +
                               ": project 2 on line 3 of the receipt no longer exists."}));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(stock(), untouched);
        EXPECT_EQ(items()->rowCount(), 3);
        EXPECT_EQ(totals(), before);
    }

    editor::clickRow(window, "lstReceiptItems", 2);
    press("btnRemove");
    rec->messages.clear();
    rec->setNextFileName(doc("shelves.pdf"));
    press("btnExportReceipt");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_TRUE(pdfText(doc("shelves.pdf")).contains("Shelf"));
    EXPECT_EQ(stock(), (QList<QStringList>{{"95.0"}, {"97.5"}, {"100.0"}}));
    EXPECT_EQ(items()->rowCount(), 0);
}

// Once the stock is deducted the sale stays booked, even when the main window cannot show it.
TEST_F(ReceiptExportTest, FailedRefreshOfTheMainWindowUndoesNothing) {
    winMain::instance();
    open();
    fillReceipt();
    tickOnly({"chkPDF"});
    exec("DROP TABLE tools");  // the dashboard counts the tools; the receipt never reads them
    rec->setNextFileName(doc("sale.pdf"));
    press("btnExportReceipt");
    EXPECT_EQ(rec->messages, QStringList({"Could not refresh the main window: " +
                                          QDir::toNativeSeparators(db.path()) + ": no such table: tools"}));
    EXPECT_EQ(stock(), soldOnce);
    EXPECT_EQ(items()->rowCount(), 0);
    EXPECT_TRUE(window->isVisible());
}

// The documents get the rate as typed, not the two-decimal stored one; a negative rate and an empty
// field count as no tax there as on screen (a typo is refused, see above).
TEST_F(ReceiptExportTest, DocumentsGetTheTypedRate) {
    addProject("Table", 1000);
    struct Case {
        const char* typed;
        const char* taxLine;
    };
    const Case cases[] = {
        {"7.456", "Sales Tax (7.46%) $74.56"},
        {"-5", "Sales Tax (0%) $0.00"},
        {"", "Sales Tax (0%) $0.00"},
    };
    open();
    tickOnly({"chkPDF"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        add("Table", "1");
        type("txtSalesTax", c.typed);
        const QString path = doc(QStringLiteral("tax.pdf"));
        rec->setNextFileName(path);
        press("btnExportReceipt");
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_TRUE(pdfText(path).simplified().contains(c.taxLine)) << pdfText(path).toStdString();
    }
}
