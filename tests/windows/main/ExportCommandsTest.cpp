// The main window's three export commands: the format and project checks, one save dialog per ticked
// format in the order XLSX, DOCX, PDF, and each export run right after its own dialog.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFormatMessage = "Please check a file type(s) - XLSX, DOCX, or PDF.";

struct Command {
    const char* button;
    QString baseName;
    QString title;  // the PDF's title line
};

const Command kCommands[] = {
    {"btnInventory", "Inventory Status", "Inventory Status Report"},
    {"btnLowStock", "Low Stock Report", "Low-Stock Reorder Report"},
    {"btnInvoice", "Invoice", "Invoice"},
};

// Text of a PDF as poppler reads it.
QString pdfText(const QString& path) {
    QProcess process;
    process.start("pdftotext", {"-layout", path, "-"});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// As the desktop does when a dialog closes, hands the focus back to the main window before each answer:
// its refresh refills the project list, which clears the selection.
class ActivatingRecorder : public PromptsRecorder {
public:
    explicit ActivatingRecorder(QWidget* window) : window_(window) {}
    QString chooseSaveFile(const QList<FileType>& types, const QString& defaultName) override {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window_, &activate);
        return PromptsRecorder::chooseSaveFile(types, defaultName);
    }

private:
    QWidget* window_;
};

}  // namespace

class ExportCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        db.emplace();
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
        QuorrelDB::AddProject("Apron", "", 1, 20, 10);
        QuorrelDB::AddProject("Birdhouse", "", 3, 20, 10);
        openMain();
    }

    void tick(bool xlsx, bool docx, bool pdf) const {
        child<QCheckBox>("chkXLSX")->setChecked(xlsx);
        child<QCheckBox>("chkDOCX")->setChecked(docx);
        child<QCheckBox>("chkPDF")->setChecked(pdf);
    }
    void press(const char* button) const { QTest::mouseClick(child<CustomButton>(button), Qt::LeftButton); }
    // Selects the project list's row of the named project.
    void selectProject(const QString& name) const {
        ListBox* list = child<ListBox>("lstProjects");
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->cellText(row, 1) == name) list->setSelectedRowIndex(row);
        }
        ASSERT_GT(QuorrelDB::SelectedID(*list), 0);
    }

    std::optional<TestDatabase> db;
    QTemporaryDir docs;
};

// The format check comes first; the invoice then needs a selected project. Either refusal is one
// message and no dialog.
TEST_F(ExportCommandsTest, RefusalsShowOneMessageAndNoDialog) {
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.button);
        rec->messages.clear();
        tick(false, false, false);
        press(c.button);
        EXPECT_EQ(rec->messages, QStringList{kFormatMessage});
    }
    rec->messages.clear();
    tick(false, false, true);
    press("btnInvoice");
    EXPECT_EQ(rec->messages, QStringList{"Select a project before exporting an invoice."});
    EXPECT_TRUE(rec->fileRequests.isEmpty());
}

// One dialog per ticked format, in the order XLSX, DOCX, PDF, with the format's file type and the
// command's default name; a cancel skips only its own format.
TEST_F(ExportCommandsTest, EachTickedFormatGetsItsDialogInOrder) {
    selectProject("Apron");
    tick(true, true, true);
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.button);
        rec->fileRequests.clear();
        const QString pdf = QDir(docs.path()).filePath(c.baseName + ".pdf");
        rec->setNextFileName("");
        rec->setNextFileName("");
        rec->setNextFileName(pdf);
        press(c.button);
        ASSERT_EQ(rec->fileRequests.size(), 3);
        const QList<FileType> expected[] = {
            {{"excel/xlsx", "xlsx"}}, {{"word/docx", "docx"}}, {{"PDF/pdf", "pdf"}}};
        const char* extensions[] = {"xlsx", "docx", "pdf"};
        for (int f = 0; f < 3; ++f) {
            EXPECT_TRUE(rec->fileRequests[f].save);
            ASSERT_EQ(rec->fileRequests[f].types.size(), 1);
            EXPECT_EQ(rec->fileRequests[f].types[0].name, expected[f][0].name);
            EXPECT_EQ(rec->fileRequests[f].types[0].extension, expected[f][0].extension);
            EXPECT_EQ(rec->fileRequests[f].defaultName, c.baseName + "." + extensions[f]);
        }
        EXPECT_TRUE(pdfText(pdf).contains(c.title));
    }
    EXPECT_TRUE(rec->messages.isEmpty());
    EXPECT_EQ(QDir(docs.path()).entryList(QDir::Files),
              (QStringList{"Inventory Status.pdf", "Invoice.pdf", "Low Stock Report.pdf"}));

    // Only PDF ticked: one dialog.
    rec->fileRequests.clear();
    tick(false, false, true);
    press("btnLowStock");
    ASSERT_EQ(rec->fileRequests.size(), 1);
    EXPECT_EQ(rec->fileRequests[0].defaultName, "Low Stock Report.pdf");
}

// The project id is read once, before the first dialog: closing a dialog refreshes the main window,
// which clears the selection, yet every format of the run exports the project selected at the start.
// A format that fails shows its own message and the next format's dialog still follows.
TEST_F(ExportCommandsTest, InvoiceKeepsItsProjectAcrossDialogsAndFailures) {
    selectProject("Birdhouse");
    tick(true, true, true);
    auto owned = std::make_unique<ActivatingRecorder>(win);
    ActivatingRecorder* activating = owned.get();
    std::unique_ptr<Prompts> previous = prompts::install(std::move(owned));

    const QString pdf = QDir(docs.path()).filePath("Invoice.pdf");
    activating->setNextFileName(docs.path());  // a folder: no XLSX writer can use it
    activating->setNextFileName("");
    activating->setNextFileName(pdf);
    press("btnInvoice");
    const QStringList messages = activating->messages;
    const qsizetype requests = activating->fileRequests.size();
    prompts::install(std::move(previous));

    EXPECT_EQ(requests, 3);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("XLSX invoice export failed: ")) << messages[0].toStdString();
    EXPECT_LT(QuorrelDB::SelectedID(*child<ListBox>("lstProjects")), 1);  // the refresh cleared it
    EXPECT_TRUE(pdfText(pdf).contains("Project: Birdhouse"));
}
