// Exports into one folder through two mounts of it, as two machines write to one network share, and
// into the folder itself, as the machine that serves the share does. A lock taken through one mount is
// seen through neither of the others, so no export there may take another's files for abandoned. CTest
// runs this with two FUSE mounts of a folder of its own (tests/support/on-two-mounts.sh), where no
// memory folder takes a workbook's working files; anywhere else it is skipped.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"

#include <sqlite3.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program's own entries in a folder: working folders and hidden staged documents.
QStringList ownEntriesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".tq-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void sendAll(int fd, QByteArray bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::write(fd, bytes.constData(), bytes.size());
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        bytes.remove(0, sent);
    }
}

// Everything the other end sends until it closes its end.
QByteArray receiveAll(int fd) {
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return received;
        received.append(buffer, got);
    }
}

// What the other machine writes while an export runs: a document in each format.
QList<Operation> otherExports() {
    return {pdfOperations().first(), docxOperations().first(), xlsxOperations().first()};
}

// One way to the shared folder: a mount of it, or the folder itself.
struct View {
    QString folder;
    QString name;  // the first word of the names of the documents written through it
};

// The other machine: a process of its own on a copy of the database, which waits for word on
// `start`, then runs every export of otherExports() through each view and writes each failure to
// `report`. Word that never comes (`start` closed) ends it without exporting.
[[noreturn]] void runOtherMachine(int start, int report, const QString& database, const QList<View>& views,
                                  PromptsRecorder& recorder) {
    char word = 0;
    if (::read(start, &word, 1) == 1) {
        QByteArray failures;
        QuorrelDB::OpenDatabase(database);
        ExportManager exporter;
        for (const View& view : views) {
            for (const Operation& op : otherExports()) {
                recorder.messages.clear();
                const QString file =
                    QStringLiteral("%1/%2 %3.%4").arg(view.folder, view.name, op.name, extensionOf(op));
                if (!op.run(exporter, file) || !recorder.messages.isEmpty())
                    failures += file.toUtf8() + ": " + recorder.messages.join('\n').toUtf8() + '\n';
            }
        }
        sendAll(report, failures);
    }
    ::_exit(0);
}

// Whether the folder's file system makes unnamed files, where a staged document has no name to take.
bool makesUnnamedFiles(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Stops the export that runs on the program's connection at the first step of a query after it has
// made its entries in the shared folder (a staged document where the disk makes no unnamed files; for a
// workbook, its working folder), lets the other machine run its exports meanwhile, and goes on once
// they are done.
struct PauseOnShare {
    QString folder;
    int entries = 0;  // the entries to wait for
    int start = -1;   // the other machine's word to start
    int report = -1;  // what it reports
    bool paused = false;
    QStringList held;      // the running export's entries while it waited
    QStringList heldThen;  // the same once the others were done
    QByteArray failures;   // the other machine's

    static int step(void* self) { return static_cast<PauseOnShare*>(self)->check(); }
    int check() {
        if (paused || ownEntriesIn(folder).size() < entries) return 0;
        paused = true;
        held = ownEntriesIn(folder);
        sendAll(start, "!");
        failures = receiveAll(report);
        heldThen = ownEntriesIn(folder);
        return 0;
    }
};

}  // namespace

class TwoMountsTest : public ExportTest {
protected:
    void SetUp() override {
        shared = {qEnvironmentVariable("TQ_SHARED_FOLDER"), "Direct"};
        first = {qEnvironmentVariable("TQ_FIRST_MOUNT"), "First"};
        second = {qEnvironmentVariable("TQ_SECOND_MOUNT"), "Second"};
        if (shared.folder.isEmpty()) GTEST_SKIP() << "runs on the two mounts of one folder that CTest makes";
        setBusinessProfile("Quorrel Joinery", "12 Elm St", "555-0100", pictureBytes(40, 20));
        addMaterials(30);
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::Connection().exec("VACUUM INTO '" + copy().toStdString() + "'");
    }
    QString copy() const { return db->file(QStringLiteral("other machine.sqlite")); }

    // Runs `running` through `through` into "Running <view>.<extension>", stopped halfway while the
    // other machine exports through each of `others`.
    void runWhileOthersExport(const Operation& running, const View& through, const QList<View>& others);

    View shared, first, second;
};

void TwoMountsTest::runWhileOthersExport(const Operation& running, const View& through,
                                         const QList<View>& others) {
    const QString extension = extensionOf(running);
    int start[2];
    int report[2];
    ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(start[1]);
        ::close(report[0]);
        runOtherMachine(start[0], report[1], copy(), others, *rec);
    }
    ::close(start[0]);
    ::close(report[1]);
    PauseOnShare pause;
    pause.folder = shared.folder;
    pause.entries = (extension == "xlsx" ? 1 : 0) + (makesUnnamedFiles(through.folder) ? 0 : 1);
    pause.start = start[1];
    pause.report = report[0];
    sqlite3* const connection = QuorrelDB::Connection().getHandle();
    ::sqlite3_progress_handler(connection, 1, &PauseOnShare::step, &pause);
    rec->messages.clear();
    const QString name = QStringLiteral("Running %1.%2").arg(through.name, extension);

    const bool written = running.run(exporter, through.folder + "/" + name);

    ::sqlite3_progress_handler(connection, 0, nullptr, nullptr);
    ::close(start[1]);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(pause.paused) << "the export made nothing in the shared folder before its last query";
    EXPECT_EQ(pause.held.size(), pause.entries) << pause.held.join(", ").toStdString();
    EXPECT_EQ(pause.heldThen.join(", ").toStdString(), pause.held.join(", ").toStdString());
    EXPECT_EQ(pause.failures.toStdString(), "");
    EXPECT_TRUE(written);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    QFile result(shared.folder + "/" + name);
    EXPECT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.read(4), QByteArray(extension == "pdf" ? "%PDF" : "PK\x03\x04"));
    EXPECT_EQ(ownEntriesIn(shared.folder).join(", ").toStdString(), "");
}

// Each export, in every format, runs through the first mount, and then in the folder itself, and
// stops halfway with its staged document and working folder in the shared folder; meanwhile another
// process exports through the two other ways to the folder, in every format. Every export is written,
// the running one's entries stay as they were until it is done, and nothing of any of them is left.
TEST_F(TwoMountsTest, AnExportThroughOneMountIsNeverFailedByExportsThroughAnother) {
    const struct {
        View through;
        QList<View> others;
    } rounds[] = {{first, {second, shared}}, {shared, {first, second}}};
    QStringList documents;
    for (const auto& round : rounds) {
        for (const Operation& running : writingOperations()) {
            SCOPED_TRACE(running.name +
                         (" " + extensionOf(running) + " through " + round.through.name).toStdString());
            runWhileOthersExport(running, round.through, round.others);
            documents << QStringLiteral("Running %1.%2").arg(round.through.name, extensionOf(running));
            for (const View& view : round.others) {
                for (const Operation& op : otherExports())
                    documents << QStringLiteral("%1 %2.%3").arg(view.name, op.name, extensionOf(op));
            }
        }
    }
    documents.removeDuplicates();
    documents.sort();
    QStringList entries = folderEntries(shared.folder);
    entries.sort();
    EXPECT_EQ(entries.join(", ").toStdString(), documents.join(", ").toStdString());
}
