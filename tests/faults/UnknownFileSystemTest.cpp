// The calls that tell one file system from another (statfs, fstatfs) failing, as they may on a network
// disk that stops answering (UnknownFileSystems.h). What cannot be told is taken for what risks
// nothing: a folder whose file system is unknown may be one whose locks other programs do not see, so
// nothing in it is cleared as abandoned and what the program makes there takes a name no clearing
// takes; and it is no file system in memory.
#include "platform/files/StagedFile.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/faults/UnknownFileSystems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What a killed export leaves in a folder: a staged document under its hidden name, and a folder of
// working files with a file in it, each held by nobody.
void leaveAbandoned(const QString& folder) {
    QFile staged(folder + QStringLiteral("/.tq-1a2b3c.tmp"));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    ASSERT_EQ(staged.write("half a document"), 15);
    staged.close();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral(".tq-work-abcDEF")));
    QFile part(folder + QStringLiteral("/.tq-work-abcDEF/tmp.abcdefghij"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    ASSERT_EQ(part.write("parts"), 5);
}

}  // namespace

// A folder on a local disk, its file system told or not. Told, a killed export's staged document and
// working folder there are cleared by the next that works there, and what it makes is named so that
// a later one may clear it; not told, both stay, and the new staged document and working folder are
// named for a disk whose locks may go unseen.
TEST(UnknownFileSystemTest, NothingIsClearedAndEverythingMadeIsNamedAsOnASharedDisk) {
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "the file system told" : "the file system unknown");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        leaveAbandoned(folder.path());
        const UnknownFileSystems failing(told ? QStringList() : QStringList{folder.path()});

        QStringList stagedAmong;
        {
            StagedFile staged(folder.filePath(QStringLiteral("Book.xlsx")), QStringLiteral("Book.xlsx"),
                              StagedFile::Naming::Hidden);
            stagedAmong = entriesOf(folder.path());
            staged.device().write("a document\n");
            EXPECT_NO_THROW(staged.commit());
        }
        const std::unique_ptr<WorkingFolder> working =
            WorkingFolder::create(WorkingFolder::Place{folder.path(), false});
        const QString workingName = QFileInfo(QFile::decodeName(working->path())).fileName();

        const QStringList left = entriesOf(folder.path());
        const bool stagedKept = left.contains(QStringLiteral(".tq-1a2b3c.tmp"));
        const bool workingKept = left.contains(QStringLiteral(".tq-work-abcDEF"));
        EXPECT_EQ(stagedKept, !told) << left.join(", ").toStdString();
        EXPECT_EQ(workingKept, !told) << left.join(", ").toStdString();
        const bool stagedShared =
            std::any_of(stagedAmong.begin(), stagedAmong.end(),
                        [](const QString& name) { return name.startsWith(QStringLiteral(".tq-shared-")); });
        EXPECT_EQ(stagedShared, !told) << stagedAmong.join(", ").toStdString();
        EXPECT_EQ(workingName.startsWith(QStringLiteral(".tq-shared-work-")), !told)
            << workingName.toStdString();
        EXPECT_TRUE(left.contains(QStringLiteral("Book.xlsx")));
    }
}

// $XDG_RUNTIME_DIR set to a folder for as long as it lives, then as it was.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const QString& folder)
        : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), saved_(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
    ~RuntimeFolder() {
        if (had_) {
            qputenv("XDG_RUNTIME_DIR", saved_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    bool had_;
    QByteArray saved_;
};

// A memory root whose file system cannot be told is not taken for memory: the runtime folder (one of
// this test's own, in memory) and /dev/shm are each left out of the places for working files.
TEST(UnknownFileSystemTest, ARootThatCannotBeToldIsNoMemoryRoot) {
    QTemporaryDir runtime(QStringLiteral("/dev/shm/tq-runtime-XXXXXX"));
    if (!runtime.isValid()) GTEST_SKIP() << "this system has no /dev/shm to make a runtime folder in";
    const RuntimeFolder setting(runtime.path());
    const QStringList inMemory = WorkingFolder::memoryRoots();
    if (!inMemory.contains(runtime.path())) GTEST_SKIP() << "/dev/shm is no file system in memory here";
    for (const QString& root : {runtime.path(), QStringLiteral("/dev/shm")}) {
        SCOPED_TRACE(root.toStdString());
        const UnknownFileSystems failing({root});
        const QStringList roots = WorkingFolder::memoryRoots();
        EXPECT_EQ(roots.size(), inMemory.size() - 1) << roots.join(", ").toStdString();
        EXPECT_FALSE(roots.contains(root)) << roots.join(", ").toStdString();
        QTemporaryDir documents;
        const std::vector<WorkingFolder::Place> places = WorkingFolder::places(documents.path());
        EXPECT_TRUE(std::none_of(places.begin(), places.end(),
                                 [&root](const WorkingFolder::Place& place) { return place.root == root; }));
    }
}
