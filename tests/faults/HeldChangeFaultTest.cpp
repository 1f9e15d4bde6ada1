// The workbook's own file failing as the disk writes it. Its stream writes it front to back and holds the
// zip code's returns to fill in members' headers until the file is complete, so those are the last
// writes the file gets, made as it closes: one of them failing, or an append before them, must fail the
// export with the cause the system gave, keep the old file and leave nothing beside it. The cause is
// the one the file's own call gave, also where the library fails another call on its way out (the
// error message it prints, to a log on a full disk) and leaves that call's errno behind.
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/FailedExport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using faults::FileWrite;

namespace {

// Which write of a kind fails, counted in the undisturbed export.
enum class Which { First, Middle, Last };

struct WriteFault {
    const char* name;
    FileWrite kind;
    Which which;
    int error;
    bool fullLog = false;  // the process's error output goes to a full disk
};

void PrintTo(const WriteFault& fault, std::ostream* os) {
    *os << fault.name;
}

const WriteFault kFaults[] = {
    {"LastHeldChangeInputOutputError", FileWrite::Change, Which::Last, EIO},
    {"LastHeldChangeDiskFull", FileWrite::Change, Which::Last, ENOSPC},
    {"FirstHeldChangeInputOutputError", FileWrite::Change, Which::First, EIO},
    {"AppendInTheMiddleDiskFull", FileWrite::Append, Which::Middle, ENOSPC},
    {"LastAppendInputOutputError", FileWrite::Append, Which::Last, EIO},
    {"AppendInTheMiddleInputOutputErrorWithTheLogFull", FileWrite::Append, Which::Middle, EIO, true},
    {"LastHeldChangeInputOutputErrorWithTheLogFull", FileWrite::Change, Which::Last, EIO, true},
};

int numberOf(Which which, int count) {
    switch (which) {
        case Which::First:
            return 1;
        case Which::Middle:
            return (count + 1) / 2;
        case Which::Last:
            return count;
    }
    return 0;
}

// The process's error output sent to /dev/full for as long as it lives, as to a session's log on a disk
// that is full: every message printed there fails, and sets errno to ENOSPC on its way out.
class FullErrorLog {
public:
    FullErrorLog() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        EXPECT_GE(saved_, 0) << std::strerror(errno);
        EXPECT_GE(full, 0) << std::strerror(errno);
        std::fflush(stderr);
        if (saved_ >= 0 && full >= 0) ::dup2(full, STDERR_FILENO);
        if (full >= 0) ::close(full);
    }
    ~FullErrorLog() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    FullErrorLog(const FullErrorLog&) = delete;
    FullErrorLog& operator=(const FullErrorLog&) = delete;

private:
    int saved_;
};

}  // namespace

class WorkbookFileFaultTest : public ExportTest {
protected:
    void SetUp() override {
        SQLite::Transaction transaction(QuorrelDB::Connection());
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        for (int i = 1; i <= 60; ++i) {
            QuorrelDB::AddMaterial(QStringLiteral("Material %1").arg(i), QStringLiteral("S-%1").arg(i), "kg",
                                   i * 1.37 + 0.01, i % 2 == 0 ? 1 : 9, 2);
            QuorrelDB::AddProjectMaterial(1, i, i * 0.5);
        }
        transaction.commit();
    }
};

class HeldChangeFaultTest : public WorkbookFileFaultTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(HeldChangeFaultTest, FailsTheExportWithTheCauseAndKeepsTheOldFile) {
    const WriteFault fault = GetParam();
    for (const Operation& op : xlsxOperations()) {
        SCOPED_TRACE(op.name);
        const QString folder = docs.filePath(QStringLiteral("faulty %1").arg(op.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string watched = QFile::encodeName(folder).toStdString();
        const QString name = QStringLiteral("%1.xlsx").arg(op.name);
        const QString destination = folder + '/' + name;

        // Undisturbed, the file takes its appends first and the held changes after them all.
        faults::watchDocumentWrites(watched);
        ASSERT_TRUE(op.run(exporter, destination));
        faults::stopWatchingDocumentWrites();
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        const std::vector<FileWrite> writes = faults::documentWrites();
        const auto firstChange = std::find(writes.begin(), writes.end(), FileWrite::Change);
        ASSERT_NE(firstChange, writes.end()) << "the zip code went back to no header";
        EXPECT_EQ(std::find(firstChange, writes.end(), FileWrite::Append), writes.end())
            << "the file was written again before it was complete";
        const int count = static_cast<int>(std::count(writes.begin(), writes.end(), fault.kind));
        const int failing = numberOf(fault.which, count);

        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        const std::map<int, std::string> descriptors = openDescriptors();
        faults::watchDocumentWrites(watched, fault.kind, failing, fault.error);
        bool reported = false;
        {
            const std::optional<FullErrorLog> log =
                fault.fullLog ? std::make_optional<FullErrorLog>() : std::nullopt;
            reported = op.run(exporter, destination);
        }
        faults::stopWatchingDocumentWrites();
        const std::vector<FileWrite> made = faults::documentWrites();
        SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(count) + " of its kind, " +
                     std::to_string(made.size()) + " writes made in all");
        // Writes that succeed after the failed one must not hide it.
        if (fault.which == Which::Middle) {
            EXPECT_GT(made.size(), static_cast<std::size_t>(failing)) << "no write followed the failed one";
        }

        EXPECT_EQ(reported, std::string(op.name) != "receipt");
        expectFailedKeepingTheOldFile(rec->messages, op, destination, name, fault.error, before, descriptors);
        rec->messages.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(WritesOfTheWorkbooksFile, HeldChangeFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The second writing of the workbook, which the read-back compares the document with, lies with the
// working files: its file failing is no failure of the document, which is written again with them in
// the next place, and no message names the document for it.
TEST_F(WorkbookFileFaultTest, TheSecondWritingFailingSendsTheWorkToTheNextPlace) {
    const QStringList memory = WorkingFolder::memoryRoots();
    if (memory.isEmpty())
        GTEST_SKIP() << "no file system in memory: the working files go beside the document";
    const std::string watched =
        QFile::encodeName(QFileInfo(memory.front()).canonicalFilePath()).toStdString();
    for (const Operation& op : xlsxOperations()) {
        SCOPED_TRACE(op.name);
        const QString name = QStringLiteral("%1.xlsx").arg(op.name);
        const QString destination = doc(name);
        writeOldFile(destination);

        faults::watchDocumentWrites(watched, FileWrite::Append, 1, EIO);
        const bool reported = op.run(exporter, destination);
        faults::stopWatchingDocumentWrites();
        ASSERT_FALSE(faults::documentWrites().empty()) << "the second writing wrote nothing in " << watched;

        EXPECT_TRUE(reported);
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_TRUE(readsAsWhole(destination));
        EXPECT_NE(FileState::of(destination).bytes, "an older document\n");
        rec->messages.clear();
    }
    EXPECT_EQ(folderEntries(docs.path()).join(", ").toStdString(),
              "inventory.xlsx, invoice.xlsx, low stock.xlsx, receipt.xlsx");
}
