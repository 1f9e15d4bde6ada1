// The frame every export runs in: what a failure shows and what it leaves on disk, and how a finished
// document replaces the old file.
#include "export/ExportFrame.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>

#include <functional>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Checks permissions as a user without special rights would meet them: as root, every file is
// writable. Root takes the identity of "nobody" for the scope; anyone else is such a user already.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0) return;
        switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        EXPECT_TRUE(switched_) << "could not take the identity of nobody";
    }
    ~AsOrdinaryUser() {
        if (!switched_) return;
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

// Removes, at the end of a scope, a folder the test made outside its own temporary folders.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QString folder) : folder_(std::move(folder)) {}
    ~RemovedAtEnd() { QDir(folder_).removeRecursively(); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    QString folder_;
};

}  // namespace

class ExportFrameTest : public ExportTest {
protected:
    void SetUp() override {
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }
};

// Whatever makes an export fail, the user sees the operation's prefix, the chosen file and the cause
// once, and the file at the destination (or the database) is left byte for byte with its modification
// time, with nothing new beside it.
TEST_F(ExportFrameTest, FailuresLeaveTheDestinationAsItWas) {
    const QString blocker = doc("blocker");  // a regular file, so nothing can be made inside it
    writeOldFile(blocker);
    ASSERT_TRUE(QDir(docs.path()).mkdir("folder"));
    writeOldFile(doc("folder/inside.pdf"));
    ASSERT_TRUE(QFile::link(db->path(), doc("link-to-database.sqlite")));
    ASSERT_TRUE(QFile::link(db->path() + "-journal", doc("link-to-journal")));
    const QString kDatabase = "the open database cannot be overwritten.";
    const QString kWorkingFile = "the file belongs to the open database and cannot be overwritten.";
    // Disks that ignore case take another spelling for the same file, and their drivers give each
    // spelling of a file or folder a number of its own, so only the names tell. Here the database's
    // folder is reached under another spelling through a link, and a folder whose real path differs
    // from the database's only in case stands for the other number such a disk gives the same folder.
    const QString dbFolder = QFileInfo(db->path()).path();
    ASSERT_EQ(QFileInfo(db->path()).fileName(), "workshop.sqlite");
    const QString folderName = QFileInfo(dbFolder).fileName();
    const QString otherSpelling =
        folderName.toUpper() != folderName ? folderName.toUpper() : folderName.toLower();
    ASSERT_NE(otherSpelling, folderName);
    ASSERT_TRUE(QFile::link(dbFolder, doc(otherSpelling)));
    const QString caseTwin = QFileInfo(dbFolder).path() + "/" + otherSpelling;
    ASSERT_TRUE(QDir().mkdir(caseTwin));
    const RemovedAtEnd caseTwinRemoved(caseTwin);

    struct Case {
        const char* what;
        QString destination;
        QString watched;  // the file that must stay as it was
        QString cause;
        bool withDatabase = true;
    };
    const Case cases[] = {
        {"no database", doc("old.pdf"), doc("old.pdf"), "No database is loaded.", false},
        {"unwritable destination", doc("blocker/new.pdf"), blocker, "Not a directory"},
        {"folder", doc("folder"), doc("folder/inside.pdf"), "the destination is a folder."},
        {"open database", db->path(), db->path(), kDatabase},
        {"open database through a link", doc("link-to-database.sqlite"), db->path(), kDatabase},
        {"open database in capitals", dbFolder + "/WORKSHOP.SQLITE", db->path(), kDatabase},
        {"open database in a folder reached under another spelling", doc(otherSpelling + "/Workshop.Sqlite"),
         db->path(), kDatabase},
        // The engine would take a document under one of these names for its own working file and
        // replay or delete it at its next step.
        {"database journal", db->path() + "-journal", db->path(), kWorkingFile},
        {"database log", db->path() + "-wal", db->path(), kWorkingFile},
        {"database log index", db->path() + "-shm", db->path(), kWorkingFile},
        {"database journal through a link", doc("link-to-journal"), db->path(), kWorkingFile},
        {"database journal in mixed case", dbFolder + "/Workshop.sqlite-Journal", db->path(), kWorkingFile},
        {"database log in capitals", dbFolder + "/workshop.sqlite-WAL", db->path(), kWorkingFile},
        {"database log index in mixed case", dbFolder + "/WORKSHOP.SQLITE-Shm", db->path(), kWorkingFile},
        {"database log in a folder whose real path differs only in case", caseTwin + "/workshop.sqlite-wal",
         db->path(), kWorkingFile},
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
            EXPECT_EQ(rec->messages[0].toStdString(),
                      (op.prefix + c.destination + ": " + c.cause).toStdString());
            EXPECT_EQ(FileState::of(c.watched), before);
            EXPECT_EQ(folderEntries(docs.path()), docsBefore);
            EXPECT_EQ(folderEntries(QFileInfo(database).path()), dbFolderBefore);
        }
    }
}

// A write that fails is a failed export, wherever it fails: at once, in the middle, or in the very last
// write, which for a small document is its only one. The limit on the file size stands in for a full
// disk. Every operation reports the chosen file and the system's cause, and a workbook whose working
// file failed first (they too are cut, in memory and beside the document) names that file by its path;
// the old file stays as it was, nothing is left beside it, and a receipt is not reported as written.
TEST_F(ExportFrameTest, AFailedWriteIsReportedWhereverItFails) {
    ASSERT_TRUE(QDir(docs.path()).mkdir("sized"));
    ASSERT_TRUE(QDir(docs.path()).mkdir("limited"));
    enum class Cut { AtOnce, InTheMiddle, InTheLastWrite };
    for (const Operation& op : writingOperations()) {
        const QString name = QStringLiteral("%1.%2").arg(op.name, extensionOf(op));
        const QString destination = docs.filePath("limited/" + name);
        // The size is taken just before each cut: the time on a PDF's page header can change the
        // document by a few glyphs of its embedded font from one second to the next.
        const auto sizeNow = [&]() -> rlim_t {
            EXPECT_TRUE(op.run(exporter, docs.filePath("sized/" + name)));
            return static_cast<rlim_t>(QFileInfo(docs.filePath("sized/" + name)).size());
        };
        for (const Cut cut : {Cut::AtOnce, Cut::InTheMiddle, Cut::InTheLastWrite}) {
            bool written = true;
            FileState before;
            std::string trace;
            // A clock that ticks on between the measure and the cut can make the document shorter
            // than the cut, and then it is rightly written; the cut is measured and made again.
            for (int attempt = 1; attempt <= 3; ++attempt) {
                const rlim_t size = sizeNow();
                ASSERT_GT(size, 1024u) << name.toStdString();
                const rlim_t limit = cut == Cut::AtOnce ? 0 : cut == Cut::InTheMiddle ? size / 2 : size - 16;
                trace =
                    name.toStdString() + " cut at " + std::to_string(limit) + " of " + std::to_string(size);
                writeOldFile(destination);
                before = FileState::of(destination);
                rec->messages.clear();
                {
                    const FileSizeLimit limited(limit);
                    written = op.run(exporter, destination);
                }
                if (!rec->messages.isEmpty() || cut != Cut::InTheLastWrite) break;
            }
            SCOPED_TRACE(trace);

            EXPECT_EQ(written, std::string(op.name) != "receipt");
            ASSERT_EQ(rec->messages.size(), 1);
            const QString workingFile = extensionOf(op) != "xlsx"
                                            ? QString()
                                            : "(the working file " +
                                                  QRegularExpression::escape(docs.filePath("limited")) +
                                                  "/\\.tq-work-[A-Za-z0-9]{6}/[^/]+: )?";
            const QRegularExpression expected(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(op.prefix + destination + ": ") + workingFile + "File too large"));
            EXPECT_TRUE(expected.match(rec->messages[0]).hasMatch()) << rec->messages[0].toStdString();
            EXPECT_EQ(FileState::of(destination), before);
            EXPECT_EQ(folderEntries(docs.filePath("limited")), QStringList{name});
        }
        QFile::remove(destination);
    }
}

// A finished document replaces the old file in one step and keeps its permissions; a new one gets
// 0666 minus the umask. Every format behaves alike.
TEST_F(ExportFrameTest, AFinishedDocumentReplacesTheOldFileAndKeepsItsPermissions) {
    const ScopedUmask umask(027);
    const QList<Operation> inventories = {pdfOperations()[0], docxOperations()[0], xlsxOperations()[0]};
    QStringList expectedEntries;
    for (const Operation& op : inventories) {
        SCOPED_TRACE(op.prefix.toStdString());
        const QString existing = doc("existing." + extensionOf(op));
        writeOldFile(existing);
        ASSERT_TRUE(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const QString fresh = doc("fresh." + extensionOf(op));

        op.run(exporter, existing);
        op.run(exporter, fresh);

        EXPECT_NE(FileState::of(existing).bytes, QByteArray("an older document\n"));
        EXPECT_EQ(FileState::of(fresh).bytes.left(2), FileState::of(existing).bytes.left(2));
        EXPECT_EQ(modeOf(existing), 0604u);
        EXPECT_EQ(modeOf(fresh), 0640u);
        expectedEntries << QFileInfo(existing).fileName() << QFileInfo(fresh).fileName();
    }
    expectedEntries.sort();
    EXPECT_EQ(folderEntries(docs.path()), expectedEntries);
    EXPECT_EQ(poppler::info(doc("existing.pdf")).pages, 1);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A name that only resembles the database's is a document like any other: a longer one in the
// database's folder, or the database's own name in another folder.
TEST_F(ExportFrameTest, NamesThatOnlyResembleTheDatabasesAreWritten) {
    const QString dbFolder = QFileInfo(db->path()).path();
    for (const Operation& op : writingOperations()) {
        const QString ext = extensionOf(op);
        for (const QString& destination :
             {dbFolder + "/workshop.sqlite." + ext, dbFolder + "/workshop.sqlite-journal2",
              doc("WORKSHOP.SQLITE"), doc("workshop.sqlite-wal")}) {
            SCOPED_TRACE(op.prefix.toStdString() + op.name + " / " + destination.toStdString());
            rec->messages.clear();
            EXPECT_TRUE(op.run(exporter, destination));
            EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
            EXPECT_GT(QFileInfo(destination).size(), 0);
            QFile::remove(destination);
        }
    }
}

// A umask without the owner's write bit, or read bit, makes a file its owner cannot open again by
// name, as the spreadsheet library opens its document to write it and to read it back. Every format
// still writes its document, and the finished file gets the mode the umask gives. Checked without
// root's rights, under which every file can be opened.
TEST_F(ExportFrameTest, AUmaskWithoutTheOwnersBitsStillWritesEveryFormat) {
    ASSERT_TRUE(QFile::setPermissions(docs.path(), QFile::Permissions(0x7777)));
    const AsOrdinaryUser ordinary;
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{0277, 0400}, {0477, 0200}}) {
        const ScopedUmask umask(mask);
        for (const Operation& op : writingOperations()) {
            const QString destination =
                doc(QStringLiteral("%1 %2.%3").arg(QString::number(mask, 8), op.name, extensionOf(op)));
            SCOPED_TRACE(destination.toStdString());
            rec->messages.clear();
            EXPECT_TRUE(op.run(exporter, destination));
            EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
            EXPECT_GT(QFileInfo(destination).size(), 0);
            EXPECT_EQ(modeOf(destination), mode);
        }
    }
}

// What a user meets at the destination, the same in every format: a read-only file and a pipe are
// kept, a link is written where it leads (also to a file not there yet) and stays a link, a name as
// long as the system allows works, and a message names the file the user chose. Checked without
// root's rights, under which every file is writable.
TEST_F(ExportFrameTest, TheDestinationRulesHoldInEveryFormat) {
    ASSERT_TRUE(QFile::setPermissions(docs.path(), QFile::Permissions(0x7777)));
    const AsOrdinaryUser ordinary;
    for (const Operation& op : writingOperations()) {
        SCOPED_TRACE(op.prefix.toStdString() + op.name);
        const QString ext = extensionOf(op);
        const bool reportsWritten = std::string(op.name) != "receipt";

        const QString readOnly = doc("read-only." + ext);
        writeOldFile(readOnly);
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadOther));
        const FileState before = FileState::of(readOnly);
        rec->messages.clear();
        EXPECT_EQ(op.run(exporter, readOnly), reportsWritten);
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + readOnly + ": the file is read-only.").toStdString());
        EXPECT_EQ(FileState::of(readOnly), before);

        const QString missing = doc("missing/report." + ext);
        rec->messages.clear();
        EXPECT_EQ(op.run(exporter, missing), reportsWritten);
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + missing + ": No such file or directory").toStdString());

        // A rename would put a plain file in the place of a pipe or a device.
        const QString pipe = doc("pipe." + ext);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        rec->messages.clear();
        EXPECT_EQ(op.run(exporter, pipe), reportsWritten);
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + pipe + ": the destination is not a regular file.").toStdString());
        struct stat pipeInfo {};
        EXPECT_EQ(::lstat(QFile::encodeName(pipe).constData(), &pipeInfo), 0);
        EXPECT_TRUE(S_ISFIFO(pipeInfo.st_mode));

        const QString link = doc("link." + ext);
        const QString linkTarget = doc("made-through-the-link." + ext);
        ASSERT_TRUE(QFile::link(QFileInfo(linkTarget).fileName(), link));
        const QString longPath = doc(QString(249 - ext.size(), QLatin1Char('n')) + "." + ext);
        ASSERT_EQ(QFile::encodeName(QFileInfo(longPath).fileName()).size(), 250);
        rec->messages.clear();
        EXPECT_TRUE(op.run(exporter, link));
        EXPECT_TRUE(op.run(exporter, longPath));
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_GT(QFileInfo(linkTarget).size(), 0);
        EXPECT_GT(QFileInfo(longPath).size(), 0);

        QStringList expected = {QFileInfo(longPath).fileName(), "link." + ext, "made-through-the-link." + ext,
                                "pipe." + ext, "read-only." + ext};
        expected.sort();
        EXPECT_EQ(folderEntries(docs.path()), expected);
        for (const QString& file : folderEntries(docs.path())) QFile::remove(doc(file));
    }
}

// Root, whom no mode stops, keeps a file whose mode lets nobody write, as every other user does, and
// a document it replaces stays its owner's, with the owner's group and mode.
TEST_F(ExportFrameTest, RootKeepsAReadOnlyFileAndTheOwnerOfTheFileItReplaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can write a file whose mode lets nobody write";
    constexpr uid_t kNobody = 65534;
    for (const Operation& op : writingOperations()) {
        SCOPED_TRACE(op.prefix.toStdString() + op.name);
        const QString ext = extensionOf(op);
        const bool reportsWritten = std::string(op.name) != "receipt";
        for (const mode_t mode : {0444, 0400, 0555, 0}) {
            const QString readOnly = doc(QStringLiteral("read-only %1.%2").arg(mode, 0, 8).arg(ext));
            writeOldFile(readOnly);
            ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), mode), 0);
            const FileState before = FileState::of(readOnly);
            rec->messages.clear();
            EXPECT_EQ(op.run(exporter, readOnly), reportsWritten);
            EXPECT_EQ(rec->messages.join('\n').toStdString(),
                      (op.prefix + readOnly + ": the file is read-only.").toStdString());
            EXPECT_EQ(FileState::of(readOnly), before);
            EXPECT_EQ(modeOf(readOnly), mode);
        }

        const QString others = doc("nobody's." + ext);
        writeOldFile(others);
        ASSERT_EQ(::chmod(QFile::encodeName(others).constData(), 0640), 0);
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), kNobody, kNobody), 0);
        rec->messages.clear();
        EXPECT_TRUE(op.run(exporter, others));
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(others).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_NE(FileState::of(others).bytes, "an older document\n");
        for (const QString& file : folderEntries(docs.path())) QFile::remove(doc(file));
    }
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

// A library's file goes with a failure, whether the failure came before or after the library wrote
// anything, and memory running out is a failure like any other; the old document stays.
TEST_F(ExportFrameTest, AnAbandonedDocumentLeavesNothingBehind) {
    const QString destination = doc("Invoice.xlsx");
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString cause;
    };
    const Case cases[] = {
        {"the writer's error", [] { throw IOError("the workbook could not be closed."); },
         "the workbook could not be closed."},
        {"memory running out", [] { throw std::bad_alloc(); }, "not enough memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec->messages.clear();
        const bool succeeded = runExport("XLSX invoice export failed: ", destination, [&] {
            DocumentFile output(checkDestination(destination));
            QFile file(output.libraryPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("half a workbook");
            file.close();
            c.fail();
        });
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(rec->messages, QStringList{"XLSX invoice export failed: " + destination + ": " + c.cause});
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(docs.path()), QStringList{"Invoice.xlsx"});
    }
}

// A failure names the file the user chose, by its absolute path, and only once: a cause that names
// it already (an error of the file itself) is not given the name again. Without a chosen file there
// is nothing to name.
TEST_F(ExportFrameTest, AFailureNamesTheChosenFileOnce) {
    const QString prefix = "PDF material export failed: ";
    const QString chosen = doc("Report.pdf");
    const QString relative = QDir::current().relativeFilePath(chosen);
    ASSERT_FALSE(QFileInfo(relative).isAbsolute());
    struct Case {
        const char* what;
        QString destination;
        std::function<void()> fail;
        QString message;
    };
    const Case cases[] = {
        {"a cause of its own", chosen, [] { throw DatabaseError("database is locked", 5); },
         prefix + chosen + ": database is locked"},
        {"a name relative to the working folder", relative,
         [] { throw IOError("the destination is a folder."); },
         prefix + chosen + ": the destination is a folder."},
        {"an error of the file, which names it", chosen,
         [&] { throw fileWriteError(chosen, QStringLiteral("the file is read-only.")); },
         prefix + chosen + ": the file is read-only."},
        {"memory running out", chosen, [] { throw std::bad_alloc(); },
         prefix + chosen + ": not enough memory"},
        {"memory running out in the database engine, as its library reports it", chosen,
         [] { throw SQLite::Exception("out of memory", SQLITE_NOMEM); },
         prefix + chosen + ": not enough memory"},
        {"an error of no known kind", chosen, [] { throw 7; },
         prefix + chosen + ": an unknown error occurred."},
        {"no file chosen", "", [] { throw IOError("no file was chosen."); }, prefix + "no file was chosen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec->messages.clear();
        EXPECT_FALSE(runExport(prefix, c.destination, c.fail));
        EXPECT_EQ(rec->messages, QStringList{c.message});
    }
    for (const Operation& op : writingOperations()) {
        SCOPED_TRACE(op.prefix.toStdString() + op.name);
        rec->messages.clear();
        EXPECT_EQ(op.run(exporter, QString()), std::string(op.name) != "receipt");
        EXPECT_EQ(rec->messages, QStringList{op.prefix + "no file was chosen."});
    }
}

namespace {

// Receipt lines whose second one cannot be read for want of memory.
class ExhaustingItems : public VectorList {
public:
    ExhaustingItems() {
        rows.push_back({"1", "Stool", "40", "1", "40"});
        rows.push_back({"1", "Shelf", "30", "1", "30"});
    }
    QString cellText(int row, int column) const override {
        if (row == 1) throw std::bad_alloc();
        return VectorList::cellText(row, column);
    }
};

}  // namespace

// Memory that runs out while a receipt is being written fails it in words a user understands, in
// every format: the chosen file and "not enough memory", the old file as it was with nothing beside
// it, and the receipt not reported as written.
TEST_F(ExportFrameTest, MemoryRunningOutFailsTheReceipt) {
    struct Format {
        const char* prefix;
        const char* file;
        bool (ExportManager::*run)(const RecordList&, double, const QString&);
    };
    const Format formats[] = {
        {"PDF receipt export failed: ", "Receipt.pdf", &ExportManager::ExportReceiptPDF},
        {"DOCX receipt export failed: ", "Receipt.docx", &ExportManager::ExportReceiptDOCX},
        {"XLSX receipt export failed: ", "Receipt.xlsx", &ExportManager::ExportReceiptXLSX},
    };
    QStringList files;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.file);
        const QString destination = doc(f.file);
        writeOldFile(destination);
        files << f.file;
        const FileState before = FileState::of(destination);
        rec->messages.clear();
        EXPECT_FALSE((exporter.*f.run)(ExhaustingItems(), 5, destination));
        EXPECT_EQ(rec->messages, QStringList{f.prefix + destination + ": not enough memory"});
        EXPECT_EQ(FileState::of(destination), before);
        files.sort();
        EXPECT_EQ(folderEntries(docs.path()), files);
    }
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
