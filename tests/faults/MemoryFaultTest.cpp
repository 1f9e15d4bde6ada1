// Memory that runs out anywhere while a workbook is written: at each of the program's allocations in
// turn, until one export runs through. The export fails with the allocation, and leaves no descriptor
// open and no working folder or staged document behind. (Allocations of Qt's and the system's, through
// malloc, fail in tests/mallocfaults, whose executable is built without the sanitizers.)
#include "platform/files/StagedFile.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <new>

namespace {

QStringList ownEntriesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".tq-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void exportWorkbook(const QString& destination, StagedFile::Naming naming) {
    StagedFile staged(destination, destination, naming);
    SpreadsheetWorkbook::write(staged.libraryPath(), staged.folder(), [](SpreadsheetWorkbook& workbook) {
        SpreadsheetFormat bold = workbook.addFormat();
        bold.setBold(true);
        SpreadsheetSheet sheet = workbook.addWorksheet();
        sheet.setColumnWidth(0, 20);
        for (std::uint32_t row = 0; row < 20; ++row) {
            sheet.writeText(0, row, QStringLiteral("a row_x0041_ of text"), &bold);
            sheet.writeNumber(1, row, row * 1.5);
        }
    });
    staged.commit();
}

}  // namespace

TEST(MemoryFaultTest, MemoryRunningOutAnywhereInAWorkbookLeavesNothingBehind) {
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    // The process's own runtime folder and the documents' folder: /dev/shm holds the working folders of
    // the tests that run beside this one.
    const QStringList places = WorkingFolder::memoryRoots().mid(0, 1) << documents.path();
    for (const auto naming : {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        const QString destination = documents.filePath("Book.xlsx");
        exportWorkbook(destination, naming);  // what is made once for the process is made by now
        const std::map<int, std::string> descriptors = openDescriptors();
        int failed = 0;
        for (int n = 1;; ++n) {
            faults::failAllocation(n);
            bool ranOut = false;
            try {
                exportWorkbook(destination, naming);
            } catch (const std::bad_alloc&) {
                ranOut = true;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "allocation " << n << " failed the export with: " << e.what();
            }
            faults::failAllocation(0);
            SCOPED_TRACE("allocation " + std::to_string(n));
            EXPECT_EQ(openDescriptors(), descriptors);
            for (const QString& place : places)
                EXPECT_EQ(ownEntriesIn(place), QStringList()) << place.toStdString();
            if (!ranOut) break;
            ++failed;
            ASSERT_LT(n, 100000) << "the export never ran through";
        }
        EXPECT_GT(failed, 20) << "the export made too few allocations to try";
    }
}
