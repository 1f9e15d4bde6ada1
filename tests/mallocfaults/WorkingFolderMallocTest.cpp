// Memory that runs out inside the making of a working folder, at each allocation the C library's
// allocator makes there in turn (Qt's and the system's as well as the program's), until one runs
// through: the folder is made and owned, or the failure leaves nothing on disk and nothing open.
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/mallocfaults/FailingMalloc.h"
#include "tests/support/OpenDescriptors.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

namespace {

// What a folder holds, names separated by spaces.
std::string entriesIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(QLatin1Char(' '))
        .toStdString();
}

}  // namespace

TEST(WorkingFolderMallocTest, MemoryRunningOutAnywhereInMakingAFolderLeavesNothingBehind) {
    // A root of its own in memory, as the runtime folder or /dev/shm, and one on the disk, as the
    // document's folder; the tests running beside this one make working folders in /dev/shm itself.
    QTemporaryDir inMemory(QStringLiteral("/dev/shm/tq-malloc-test-XXXXXX"));
    QTemporaryDir onDisk;
    ASSERT_TRUE(onDisk.isValid());
    std::vector<WorkingFolder::Place> places = {{onDisk.path(), false}};
    if (inMemory.isValid()) places.push_back({inMemory.path(), true});
    for (const WorkingFolder::Place& place : places) {
        SCOPED_TRACE(place.root.toStdString());
        WorkingFolder::create(place);  // what is made once for the process is made by now
        const std::map<int, std::string> descriptors = openDescriptors();
        int failed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            std::unique_ptr<WorkingFolder> folder;
            bool ranOut = false;
            faults::failMalloc(n);
            try {
                folder = WorkingFolder::create(place);
            } catch (const std::bad_alloc&) {
                ranOut = true;
            } catch (const SpreadsheetError& e) {
                ranOut = true;  // a refusal whose own text could not be made in full
                EXPECT_NE(std::string(e.what()), "") << "allocation " << n;
            }
            const bool reached = faults::failMalloc(0) >= n;
            if (folder != nullptr) {
                EXPECT_EQ(entriesIn(place.root), folder->path().split('/').constLast().toStdString());
                folder.reset();
            }
            EXPECT_EQ(entriesIn(place.root), "");
            EXPECT_EQ(openDescriptors(), descriptors);
            if (!reached) break;
            failed += ranOut ? 1 : 0;
            ASSERT_LT(n, 10000) << "the folder was never made";
        }
        EXPECT_GT(failed, 3) << "making a folder failed at too few allocations";
    }
}
