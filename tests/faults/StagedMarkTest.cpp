// A staged document stays marked as in use until it has its final name: also in the moment between
// the close of its last writing descriptor and its rename, where a test runs what it asks for before
// the rename goes on (RenameHooks.h).
#include "platform/files/StagedFile.h"
#include "tests/faults/RenameHooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Between its close and its rename, a staged document under its hidden name is held: a lock taken on
// it by another description of the file is refused, and another export that begins in the same folder
// at that moment (and clears what no running program holds) leaves it alone. Both ways the content is
// kept: under a hidden name from the start, and unnamed until the commit links it under one.
TEST(StagedMarkTest, AStagedDocumentStaysInUseBetweenItsCloseAndItsRename) {
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::Hidden, StagedFile::Naming::UnnamedWherePossible}) {
        SCOPED_TRACE(naming == StagedFile::Naming::Hidden ? "hidden from the start"
                                                          : "unnamed where possible");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("Document.txt"));
        bool ran = false;
        int lockError = 0;
        QStringList inTheMeantime;
        renameHooks::before = [&](int folderFd, const char* name) {
            ran = true;
            const int other = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC);
            if (other < 0) {
                lockError = errno;
            } else {
                lockError = ::flock(other, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
                ::close(other);
            }
            // Another export begins here and gives up at once.
            const StagedFile another(folder.filePath(QStringLiteral("Other.txt")),
                                     QStringLiteral("Other.txt"), StagedFile::Naming::Hidden);
            inTheMeantime = entriesOf(folder.path());
        };
        {
            StagedFile staged(target, target, naming);
            staged.device().write("the new document\n");
            EXPECT_NO_THROW(staged.commit());
        }
        renameHooks::before = nullptr;
        ASSERT_TRUE(ran) << "the commit renamed nothing";
        EXPECT_EQ(lockError, EWOULDBLOCK) << "the staged document was not held: " << std::strerror(lockError);
        EXPECT_EQ(inTheMeantime.size(), 2) << inTheMeantime.join(", ").toStdString();
        EXPECT_EQ(contentOf(target).toStdString(), "the new document\n");
        EXPECT_EQ(entriesOf(folder.path()).join(", ").toStdString(), "Document.txt");
    }
}
