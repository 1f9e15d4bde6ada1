// What an export leaves where it works while it runs (a folder of working files, a document staged
// under a hidden name): a running export's is never touched by another, and a killed one's is cleared
// by the next export that works there.
#include "platform/files/StagedFile.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program's own entries in a folder: working folders and hidden staged documents.
QStringList ownEntriesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".tq-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A workbook of `rows` rows written as an export writes it: staged under a hidden name (as where the
// file system has no unnamed files), its working files in the first place that takes them.
void exportWorkbook(const QString& destination, std::uint32_t rows) {
    StagedFile staged(destination, destination, StagedFile::Naming::Hidden);
    SpreadsheetWorkbook::write(staged.libraryPath(), staged.folder(), [rows](SpreadsheetWorkbook& workbook) {
        SpreadsheetSheet sheet = workbook.addWorksheet();
        for (std::uint32_t row = 0; row < rows; ++row) {
            sheet.writeText(0, row, QStringLiteral("a row of text"));
            sheet.writeNumber(1, row, row);
        }
    });
    staged.commit();
}

// A working folder as a killed program leaves it under `root`: named as the program names them, with a
// working file in it, held by nobody.
QString leaveWorkingFolder(const QString& root) {
    const QString name =
        QStringLiteral(".tq-work-%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    const QString folder = root + "/" + name;
    QFile file(folder + "/tmp.abcdefghij");
    if (!QDir(root).mkdir(name) || !file.open(QIODevice::WriteOnly) || file.write("parts") != 5) return {};
    return folder;
}

// Waits until `ready` holds, for ten seconds at most.
template <class Ready>
bool waitFor(Ready ready) {
    for (int i = 0; i < 1000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ready();
}

}  // namespace

// Another process exports into the same places and is killed halfway, at different moments. An export
// made while it runs leaves its working folder and staged document alone; the next one after it died
// clears them.
TEST(AbandonedFilesTest, AKilledExportsFilesGoWithTheNextAndARunningOnesStay) {
    const QStringList memory = WorkingFolder::memoryRoots();
    if (memory.isEmpty()) GTEST_SKIP() << "this system has no file system in memory";
    const QString runtime = memory.first();
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    for (const int afterMs : {0, 150, 400}) {
        SCOPED_TRACE("killed " + std::to_string(afterMs) + " ms after it began to write");
        ASSERT_EQ(ownEntriesIn(runtime), QStringList());
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            try {
                exportWorkbook(documents.filePath("Other.xlsx"), 1000000);
            } catch (...) {
            }
            ::_exit(0);
        }
        const bool began = waitFor(
            [&] { return ownEntriesIn(runtime).size() == 1 && ownEntriesIn(documents.path()).size() == 1; });
        EXPECT_TRUE(began) << "the other export made no working folder and no staged document";
        const QStringList running = ownEntriesIn(runtime) + ownEntriesIn(documents.path());

        exportWorkbook(documents.filePath("Mine.xlsx"), 100);

        EXPECT_EQ(ownEntriesIn(runtime) + ownEntriesIn(documents.path()), running);
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        ASSERT_EQ(::kill(other, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the other export ended before it was killed";
        EXPECT_EQ(ownEntriesIn(runtime) + ownEntriesIn(documents.path()), running);

        exportWorkbook(documents.filePath("Mine.xlsx"), 100);

        EXPECT_EQ(ownEntriesIn(runtime), QStringList());
        EXPECT_EQ(ownEntriesIn(documents.path()), QStringList());
    }
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Mine.xlsx"});
}

// Two exports at once into the same folder, with their working files in the same places, both finish:
// each one's clearing of abandoned files leaves the other's alone.
TEST(AbandonedFilesTest, TwoExportsAtOnceBothFinish) {
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    for (int round = 0; round < 3; ++round) {
        std::string failures[2];
        std::thread exports[2];
        for (int i = 0; i < 2; ++i) {
            exports[i] = std::thread([&, i] {
                try {
                    exportWorkbook(documents.filePath(QStringLiteral("Book %1.xlsx").arg(i)), 20000);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        }
        for (std::thread& e : exports) e.join();
        EXPECT_EQ(failures[0], "");
        EXPECT_EQ(failures[1], "");
    }
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Book 0.xlsx", "Book 1.xlsx"}));
    // The process's own runtime folder; /dev/shm holds the working folders of the tests beside this one.
    for (const QString& root : WorkingFolder::memoryRoots().mid(0, 1))
        EXPECT_EQ(ownEntriesIn(root), QStringList()) << root.toStdString();
}

// A folder that a killed program left in either memory root goes whenever a working folder is made,
// wherever that is: one left in /dev/shm by a run without a runtime folder of its own, or in the
// runtime folder by one whose memory ran out there, does not wait for a workbook that uses that root.
TEST(AbandonedFilesTest, AKilledProgramsFolderInEitherMemoryRootGoesWithTheNextFolderMade) {
    const QStringList memory = WorkingFolder::memoryRoots();
    if (memory.size() < 2) GTEST_SKIP() << "this system has no runtime folder and /dev/shm both in memory";
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    const WorkingFolder::Place places[] = {{memory[0], true}, {memory[1], true}, {documents.path(), false}};
    for (const WorkingFolder::Place& place : places) {
        SCOPED_TRACE("a folder made in " + place.root.toStdString());
        const QStringList left = {leaveWorkingFolder(memory[0]), leaveWorkingFolder(memory[1])};
        ASSERT_FALSE(left.contains(QString()));

        const std::unique_ptr<WorkingFolder> made = WorkingFolder::create(place);

        for (const QString& folder : left) EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    }
}
