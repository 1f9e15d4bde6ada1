// Workbooks on a FAT volume of 32 KiB clusters through fusefat, which misplaces a request that goes back
// in a file unless it goes through a descriptor opened afresh, where none can be opened. What the
// workbook's file then holds cannot be trusted, and the export fails with the disk's refusal, not with
// what the read-back made of the file.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/FailedExport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <cerrno>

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
    void TearDown() override { faults::refuseFreshDescriptors(false); }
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
