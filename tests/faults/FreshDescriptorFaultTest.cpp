// Workbooks on a FAT volume of 32 KiB clusters through fusefat, which misplaces a request that goes back
// in a file unless it goes through a descriptor opened afresh, where none can be opened, or the one
// opened cannot be moved to where the reading goes on. What the workbook's file, or a working file read
// back into it, then holds cannot be trusted, and the export fails with the disk's refusal, not with
// what the read-back made of the file.
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/FailedExport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

class FreshDescriptorFaultTest : public ExportTest {
protected:
    void SetUp() override {
        disk = qEnvironmentVariable("TQ_FAT_DISK");
        if (disk.isEmpty()) GTEST_SKIP() << "runs on the FAT volume that CTest mounts for it";
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        for (int i = 1; i <= 40; ++i) {
            QuorrelDB::AddMaterial(QStringLiteral("Material %1").arg(i), QStringLiteral("S-%1").arg(i), "kg",
                                   i * 1.37, i % 2 == 0 ? 1 : 9, 2);
            QuorrelDB::AddProjectMaterial(1, i, i * 0.5);
        }
    }
    void TearDown() override {
        faults::refuseFreshDescriptors(false);
        faults::stopWatchingLibraryFiles();
        faults::treatFreshWorkingFiles(faults::FreshWorkingFile::Given);
        faults::refuseFolders({});
    }
    QString disk;
};

// One workbook: what the driver misplaces can leave the volume in a state that it loops on later.
TEST_F(FreshDescriptorFaultTest, AWorkbookIsRefusedWithTheDisksCause) {
    const Operation op = xlsxOperations().front();
    const QString name = QStringLiteral("BOOK.XLSX");
    const QString destination = disk + '/' + name;
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    const std::map<int, std::string> descriptors = openDescriptors();
    faults::refuseFreshDescriptors(true);
    EXPECT_TRUE(op.run(exporter, destination));
    faults::refuseFreshDescriptors(false);
    expectFailedKeepingTheOldFile(rec->messages, op, destination, name, EACCES, before, descriptors);
}

// The working files beside the document (no folder in memory takes them), where the disk refuses a
// descriptor to read one afresh through, or fails to move the one it gave: the library reads the file
// through the descriptor that wrote it, which the driver misplaces, and the export fails naming that
// working file with the disk's refusal. Where a block of that file was lost before (a full disk), the
// refusal that came after cannot have caused anything: the file is named with the lost write, while the
// library's read of it, through the descriptor that wrote it, comes up short.
TEST_F(FreshDescriptorFaultTest, AWorkingFileThatCannotBeReadAfreshIsNamedWithTheDisksRefusal) {
    std::vector<std::string> roots;
    for (const QString& root : WorkingFolder::memoryRoots())
        roots.push_back(QFile::encodeName(root).toStdString());
    faults::refuseFolders(roots);
    const Operation op = xlsxOperations().front();
    const QString name = QStringLiteral("BOOK.XLSX");
    const QString destination = disk + '/' + name;
    struct Case {
        faults::FreshWorkingFile treatment;
        bool writeLostFirst;
        int error;
    };
    // The lost write first: after the other two the driver can loop on the old document's delete.
    for (const Case& c : {Case{faults::FreshWorkingFile::Refused, true, ENOSPC},
                          Case{faults::FreshWorkingFile::Refused, false, EACCES},
                          Case{faults::FreshWorkingFile::Unmovable, false, EIO}}) {
        SCOPED_TRACE(std::strerror(c.error));
        // The file the disk refuses first to read afresh, by its place among those made, and its first
        // block write, which comes before that refusal: the library writes a file whole before it goes
        // back to read it.
        int file = -1;
        int failing = 0;
        std::vector<int> readsUndisturbed;
        if (c.writeLostFirst) {
            writeOldFile(destination);
            faults::treatFreshWorkingFiles(c.treatment);
            faults::watchLibraryFiles(faults::Event::BlockWrite);
            op.run(exporter, destination);
            const std::vector<std::string> paths = faults::libraryFilePaths();
            const std::vector<int> writes = faults::libraryEventFiles(faults::Event::BlockWrite);
            readsUndisturbed = faults::libraryEventFiles(faults::Event::Read);
            faults::stopWatchingLibraryFiles();
            const std::vector<std::string> faulted = faults::freshWorkingFileFaults();
            ASSERT_FALSE(faulted.empty()) << "no working file was read afresh";
            file = static_cast<int>(std::find(paths.begin(), paths.end(), faulted.front()) - paths.begin());
            failing = static_cast<int>(std::find(writes.begin(), writes.end(), file) - writes.begin()) + 1;
            ASSERT_LE(failing, static_cast<int>(writes.size()))
                << "the file read afresh first wrote no block";
        }
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        rec->messages.clear();
        faults::treatFreshWorkingFiles(c.treatment);
        if (c.writeLostFirst) faults::watchLibraryFiles(faults::Event::BlockWrite, failing);
        op.run(exporter, destination);
        const std::vector<std::string> paths = faults::libraryFilePaths();
        const std::vector<int> reads = faults::libraryEventFiles(faults::Event::Read);
        faults::stopWatchingLibraryFiles();
        const std::vector<std::string> faulted = faults::freshWorkingFileFaults();
        faults::treatFreshWorkingFiles(faults::FreshWorkingFile::Given);

        ASSERT_FALSE(faulted.empty()) << "no working file was read afresh";
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + destination + ": the working file ").toStdString() + faulted.front() + ": " +
                      std::strerror(c.error));
        if (c.writeLostFirst) {
            // The first refusal is the one of the file whose write was lost, after that write; the library
            // then read the file and found it short: fewer reads than undisturbed, the end met at once.
            ASSERT_LT(file, static_cast<int>(paths.size()));
            EXPECT_EQ(faulted.front(), paths[static_cast<std::size_t>(file)]);
            EXPECT_GT(std::count(reads.begin(), reads.end(), file), 0);
            EXPECT_LT(std::count(reads.begin(), reads.end(), file),
                      std::count(readsUndisturbed.begin(), readsUndisturbed.end(), file));
        }
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(disk).join(", ").toStdString(), name.toStdString());
        QFile::remove(destination);
    }
}
