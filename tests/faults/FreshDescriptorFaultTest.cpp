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
// working file with the disk's refusal.
TEST_F(FreshDescriptorFaultTest, AWorkingFileThatCannotBeReadAfreshIsNamedWithTheDisksRefusal) {
    std::vector<std::string> roots;
    for (const QString& root : WorkingFolder::memoryRoots())
        roots.push_back(QFile::encodeName(root).toStdString());
    faults::refuseFolders(roots);
    const Operation op = xlsxOperations().front();
    const QString name = QStringLiteral("BOOK.XLSX");
    const QString destination = disk + '/' + name;
    for (const auto& [treatment, error] : {std::pair{faults::FreshWorkingFile::Refused, EACCES},
                                           std::pair{faults::FreshWorkingFile::Unmovable, EIO}}) {
        SCOPED_TRACE(std::strerror(error));
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        rec->messages.clear();
        faults::treatFreshWorkingFiles(treatment);
        op.run(exporter, destination);
        const std::vector<std::string> faulted = faults::freshWorkingFileFaults();
        faults::treatFreshWorkingFiles(faults::FreshWorkingFile::Given);

        ASSERT_FALSE(faulted.empty()) << "no working file was read afresh";
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + destination + ": the working file ").toStdString() + faulted.front() + ": " +
                      std::strerror(error));
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(disk).join(", ").toStdString(), name.toStdString());
        QFile::remove(destination);
    }
}
