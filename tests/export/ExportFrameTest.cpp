// The frame every export runs in: what a failure shows and what it leaves on disk, and how a finished
// document replaces the old file.
#include "export/ExportFrame.h"
#include "tests/export/ExportTestSupport.h"

#include <QCursor>
#include <QGuiApplication>

#include <functional>
#include <optional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// One export operation as a test calls it; the result is false only for a failed receipt.
struct Operation {
    const char* name;
    QString prefix;
    std::function<bool(ExportManager&, const QString&)> run;
};

QList<Operation> pdfOperations() {
    return {
        {"inventory", "PDF material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusPDF(f), true; }},
        {"low stock", "PDF material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportLowStockPDF(f), true; }},
        {"invoice", "PDF invoice export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInvoicePDF(1, f), true; }},
        {"receipt", "PDF receipt export failed: ",
         [](ExportManager& e, const QString& f) {
             VectorList items;
             items.rows.push_back({"1", "Stool", "40", "1", "40"});
             return e.ExportReceiptPDF(items, 8.25, f);
         }},
    };
}

QList<Operation> docxOperations() {
    return {
        {"inventory", "DOCX material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusDOCX(f), true; }},
        {"low stock", "DOCX material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportLowStockDOCX(f), true; }},
        {"invoice", "DOCX invoice export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInvoiceDOCX(1, f), true; }},
        {"receipt", "DOCX receipt export failed: ",
         [](ExportManager& e, const QString& f) {
             VectorList items;
             items.rows.push_back({"1", "Stool", "40", "1", "40"});
             return e.ExportReceiptDOCX(items, 8.25, f);
         }},
    };
}

QList<Operation> xlsxOperations() {
    return {
        {"inventory", "XLSX inventory export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusXLSX(f), true; }},
        {"low stock", "XLSX low-stock export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportLowStockXLSX(f), true; }},
        {"invoice", "XLSX invoice export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInvoiceXLSX(1, f), true; }},
        {"receipt", "XLSX receipt export failed: ",
         [](ExportManager& e, const QString& f) {
             VectorList items;
             items.rows.push_back({"1", "Stool", "40", "1", "40"});
             return e.ExportReceiptXLSX(items, 8.25, f);
         }},
    };
}

// Every operation that writes a document, whatever its format.
QList<Operation> writingOperations() {
    return pdfOperations() + docxOperations() + xlsxOperations();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Sets the umask for a scope; the frame gives new documents 0666 minus it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

}  // namespace

class ExportFrameTest : public ExportTest {
protected:
    void SetUp() override {
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }
};

// Whatever makes an export fail, the user sees the operation's prefix and the cause once, and the
// file at the destination (or the database) is left byte for byte with its modification time, with
// nothing new beside it.
TEST_F(ExportFrameTest, FailuresLeaveTheDestinationAsItWas) {
    const QString blocker = doc("blocker");  // a regular file, so nothing can be made inside it
    writeOldFile(blocker);
    ASSERT_TRUE(QDir(docs.path()).mkdir("folder"));
    writeOldFile(doc("folder/inside.pdf"));
    ASSERT_TRUE(QFile::link(db->path(), doc("link-to-database.sqlite")));

    struct Case {
        const char* what;
        QString destination;
        QString watched;  // the file that must stay as it was
        QString cause;    // empty: any text after the prefix
        bool withDatabase = true;
    };
    const Case cases[] = {
        {"no database", doc("old.pdf"), doc("old.pdf"), "No database is loaded.", false},
        {"unwritable destination", doc("blocker/new.pdf"), blocker, ""},
        {"folder", doc("folder"), doc("folder/inside.pdf"), "the destination is a folder."},
        {"open database", db->path(), db->path(), "the open database cannot be overwritten."},
        {"open database through a link", doc("link-to-database.sqlite"), db->path(),
         "the open database cannot be overwritten."},
    };
    writeOldFile(doc("old.pdf"));
    const QString database = db->path();
    for (const Case& c : cases) {
        if (!c.withDatabase) unloadDatabaseForTests();
        if (c.withDatabase && !QuorrelDB::DatabaseLoaded()) QuorrelDB::OpenDatabase(database);
        const QStringList docsBefore = folderEntries(docs.path());
        const QStringList dbFolderBefore = folderEntries(QFileInfo(database).path());
        const FileState before = FileState::of(c.watched);
        ASSERT_FALSE(before.bytes.isEmpty()) << c.what;
        for (const Operation& op : writingOperations()) {
            SCOPED_TRACE(std::string(c.what) + " / " + op.prefix.toStdString() + op.name);
            rec->messages.clear();
            ExportManager exporter;
            EXPECT_EQ(op.run(exporter, c.destination), std::string(op.name) != "receipt");
            ASSERT_EQ(rec->messages.size(), 1);
            EXPECT_TRUE(rec->messages[0].startsWith(op.prefix)) << rec->messages[0].toStdString();
            if (!c.cause.isEmpty()) {
                EXPECT_EQ(rec->messages[0], op.prefix + c.cause);
            }
            EXPECT_GT(rec->messages[0].size(), op.prefix.size());
            EXPECT_EQ(FileState::of(c.watched), before);
            EXPECT_EQ(folderEntries(docs.path()), docsBefore);
            EXPECT_EQ(folderEntries(QFileInfo(database).path()), dbFolderBefore);
        }
    }
}

// A write that fails part-way (here the file size limit, as a full disk would) must be reported: the
// document is incomplete, so the old file stays and the partial one goes, also the one a library
// makes of its own while it writes.
TEST_F(ExportFrameTest, AFailedWriteIsReportedAndTheOldFileStays) {
    addMaterials(300);
    const std::pair<Operation, QString> cases[] = {{pdfOperations()[0], "Inventory Status.pdf"},
                                                   {docxOperations()[0], "Inventory Status.docx"},
                                                   {xlsxOperations()[0], "Inventory Status.xlsx"}};
    for (const auto& [op, name] : cases) {
        SCOPED_TRACE(name.toStdString());
        rec->messages.clear();
        const QString destination = doc(name);
        writeOldFile(destination);
        const FileState before = FileState::of(destination);

        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limited = saved;
        limited.rlim_cur = 2048;  // far less than 300 rows need
        sighandler_t previous = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        op.run(exporter, destination);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous);

        ASSERT_EQ(rec->messages.size(), 1);
        EXPECT_TRUE(rec->messages[0].startsWith(op.prefix)) << rec->messages[0].toStdString();
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(docs.path()), QStringList{name});
        QFile::remove(destination);
    }
}

// A finished document replaces the old file in one step and keeps its permissions; a new one gets
// 0666 minus the umask. Both ways a document reaches its destination behave alike.
TEST_F(ExportFrameTest, AFinishedDocumentReplacesTheOldFileAndKeepsItsPermissions) {
    const ScopedUmask umask(027);
    const auto writePdf = [this](const QString& path) { exporter.ExportInventoryStatusPDF(path); };
    const auto writeThroughPath = [](const QString& path) {
        PathOutput output(checkDestination(path));
        QFile file(output.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("%PDF-1.4 as a library would write it");
        file.close();
        output.commit();
    };
    const std::pair<const char*, std::function<void(const QString&)>> writers[] = {
        {"device", writePdf}, {"path", writeThroughPath}};
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        const QString existing = doc(QString("existing-%1.pdf").arg(what));
        writeOldFile(existing);
        ASSERT_TRUE(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const QString fresh = doc(QString("fresh-%1.pdf").arg(what));

        write(existing);
        write(fresh);

        EXPECT_TRUE(FileState::of(existing).bytes.startsWith("%PDF-"));
        EXPECT_TRUE(FileState::of(fresh).bytes.startsWith("%PDF-"));
        EXPECT_EQ(modeOf(existing), 0604u);
        EXPECT_EQ(modeOf(fresh), 0640u);
    }
    EXPECT_EQ(folderEntries(docs.path()), (QStringList{"existing-device.pdf", "existing-path.pdf",
                                                       "fresh-device.pdf", "fresh-path.pdf"}));
    EXPECT_EQ(poppler::info(doc("existing-device.pdf")).pages, 1);
    EXPECT_TRUE(rec->messages.isEmpty());
}

// A link to a document is replaced where it leads: the link stays and shows the new document.
TEST_F(ExportFrameTest, ALinkedDestinationIsWrittenWhereItLeads) {
    writeOldFile(doc("real.pdf"));
    ASSERT_TRUE(QFile::link(doc("real.pdf"), doc("link.pdf")));
    exporter.ExportLowStockPDF(doc("link.pdf"));
    EXPECT_TRUE(QFileInfo(doc("link.pdf")).isSymLink());
    EXPECT_EQ(poppler::info(doc("real.pdf")).pages, 1);
    EXPECT_TRUE(rec->messages.isEmpty());
}

// A library's temporary file goes with a failure, whether the failure came before or after the
// library wrote anything; the old document stays.
TEST_F(ExportFrameTest, AnAbandonedPathOutputLeavesNothingBehind) {
    const QString destination = doc("Invoice.xlsx");
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    const bool succeeded = runExport("XLSX invoice export failed: ", [&] {
        PathOutput output(checkDestination(destination));
        QFile file(output.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a workbook");
        file.close();
        throw IOError("the workbook could not be closed.");
    });
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(rec->messages, QStringList{"XLSX invoice export failed: the workbook could not be closed."});
    EXPECT_EQ(FileState::of(destination), before);
    EXPECT_EQ(folderEntries(docs.path()), QStringList{"Invoice.xlsx"});
}

// An invoice for a project that is not there has nothing to write: no message, and an old file stays.
TEST_F(ExportFrameTest, AnInvoiceWithoutItsProjectWritesNothing) {
    for (const QString& name :
         {QStringLiteral("Invoice.pdf"), QStringLiteral("Invoice.docx"), QStringLiteral("Invoice.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        const QString destination = doc(name);
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        if (name.endsWith(".pdf")) {
            exporter.ExportInvoicePDF(999, destination);
        } else if (name.endsWith(".docx")) {
            exporter.ExportInvoiceDOCX(999, destination);
        } else {
            exporter.ExportInvoiceXLSX(999, destination);
        }
        EXPECT_TRUE(rec->messages.isEmpty());
        EXPECT_EQ(FileState::of(destination), before);
    }
    EXPECT_EQ(folderEntries(docs.path()), (QStringList{"Invoice.docx", "Invoice.pdf", "Invoice.xlsx"}));
}

namespace {

std::optional<Qt::CursorShape> overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// Notes the cursor as each cell is read, that is while the document is being written.
class CursorWatchingItems : public VectorList {
public:
    QString cellText(int row, int column) const override {
        seen.push_back(overrideShape());
        return VectorList::cellText(row, column);
    }
    mutable std::vector<std::optional<Qt::CursorShape>> seen;
};

// Notes the cursor as the failure message shows.
class CursorWatchingPrompts : public PromptsRecorder {
public:
    void showMessage(const QString& text) override {
        atMessage = overrideShape();
        PromptsRecorder::showMessage(text);
    }
    std::optional<Qt::CursorShape> atMessage = Qt::WaitCursor;
};

}  // namespace

// The wait cursor shows while a document is written; the failure message comes with the normal one.
TEST_F(ExportFrameTest, WaitCursorWhileWritingOnly) {
    CursorWatchingItems items;
    items.rows.push_back({"1", "Stool", "40", "1", "40"});
    items.rows.push_back({"1", "Stool", "forty", "1", "40"});
    auto owned = std::make_unique<CursorWatchingPrompts>();
    CursorWatchingPrompts* watching = owned.get();
    std::unique_ptr<Prompts> previous = prompts::install(std::move(owned));
    const bool written = exporter.ExportReceiptPDF(items, 5, doc("Receipt.pdf"));
    const std::optional<Qt::CursorShape> atMessage = watching->atMessage;
    prompts::install(std::move(previous));

    EXPECT_FALSE(written);
    ASSERT_FALSE(items.seen.empty());
    for (const auto& shape : items.seen) EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(atMessage, std::nullopt);
    EXPECT_EQ(overrideShape(), std::nullopt);
}
