// Writing a file whole or not at all, both where the file system makes unnamed files and under the
// hidden name that serves elsewhere.
#include "platform/files/StagedFile.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Naming = StagedFile::Naming;

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// More than the writer buffers, so that the content goes out in several writes.
QByteArray largeContent() {
    return QByteArray(200 * 1024, 'x') + "end";
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

class StagedFileTest : public ::testing::TestWithParam<Naming> {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
};

}  // namespace

// Until the commit the old file stays as it was and the new content shows under no name a user sees
// (the hidden name starts with a dot); the commit puts it in place with the old file's permissions.
TEST_P(StagedFileTest, TheNewContentTakesThePlaceOfTheOldAtTheCommit) {
    const QString target = path("report.pdf");
    writeFile(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    {
        StagedFile staged(target, target, GetParam());
        ASSERT_EQ(staged.device().write(largeContent()), largeContent().size());
        EXPECT_EQ(contentOf(target), "old");
        // Unnamed, a killed process leaves nothing at all; the hidden name is one a file manager hides.
        QStringList others = entries(folder.path());
        others.removeOne("report.pdf");
        if (GetParam() == Naming::UnnamedWherePossible) {
            EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
        } else {
            ASSERT_EQ(others.size(), 1);
            EXPECT_TRUE(others[0].startsWith('.')) << others[0].toStdString();
        }
        staged.commit();
    }
    EXPECT_EQ(contentOf(target), largeContent());
    EXPECT_EQ(QFile::permissions(target),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(entries(folder.path()), QStringList{"report.pdf"});
}

// A library that opens the file by name writes the same content that the commit puts in place.
TEST_P(StagedFileTest, ALibraryWritesThroughItsPath) {
    const QString target = path("sheet.xlsx");
    {
        StagedFile staged(target, target, GetParam());
        QFile library(staged.libraryPath());
        ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
        library.write("written by name");
        library.close();
        staged.commit();
    }
    EXPECT_EQ(contentOf(target), "written by name");
    EXPECT_EQ(entries(folder.path()), QStringList{"sheet.xlsx"});
}

// Dropped without a commit, or after a failed one, nothing of the new content is left.
TEST_P(StagedFileTest, AnAbandonedOrFailedFileLeavesNothing) {
    const QString target = path("report.pdf");
    writeFile(target, "old");
    {
        StagedFile staged(target, target, GetParam());
        staged.device().write(largeContent());
    }
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(entries(folder.path()), QStringList{"report.pdf"});

    // A limit on the file size fails the last write, which only the commit makes.
    std::string message;
    {
        StagedFile staged(target, QStringLiteral("/where/the/user/chose/report.pdf"), GetParam());
        const QByteArray content = "more than one hundred bytes: " + QByteArray(100, '.');
        EXPECT_EQ(staged.device().write(content), content.size());
        const FileSizeLimit cut(100);
        try {
            staged.commit();
        } catch (const FileWriteError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "/where/the/user/chose/report.pdf: File too large");
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(entries(folder.path()), QStringList{"report.pdf"});
}

// The finished file's permissions: an overwritten file's read, write and execute bits without the bits
// that make a program run as another user or group, or the sticky bit; for a new file what the umask
// gives, also a umask that keeps the owner from writing it.
TEST_P(StagedFileTest, TheFinishedFileGetsItsPermissions) {
    struct Case {
        mode_t old;  // 0: no file there
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {04755, 022, 0755}, {02640, 022, 0640}, {01604, 022, 0604}, {0, 022, 0644}, {0, 0277, 0400},
    };
    for (const Case& c : cases) {
        const QString target = path(QStringLiteral("file-%1-%2").arg(c.old, 0, 8).arg(c.umask, 0, 8));
        SCOPED_TRACE(target.toStdString());
        if (c.old != 0) {
            writeFile(target, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.old), 0);
        }
        {
            const ScopedUmask umask(c.umask);
            StagedFile staged(target, target, GetParam());
            staged.device().write("new");
            staged.commit();
        }
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        EXPECT_EQ(contentOf(target), "new");
    }
}

INSTANTIATE_TEST_SUITE_P(BothNamings, StagedFileTest,
                         ::testing::Values(Naming::UnnamedWherePossible, Naming::Hidden),
                         [](const ::testing::TestParamInfo<Naming>& info) {
                             return info.param == Naming::Hidden ? "Hidden" : "Unnamed";
                         });

// A link is followed to its end, also when it leads to a file that is not there yet; a loop of
// links, or a chain longer than the kernel follows, is an error that names the chosen file.
TEST(FinalTarget, FollowsLinksToTheirEnd) {
    QTemporaryDir folder;
    const QString real = QDir(folder.path()).canonicalPath();
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link("sub", folder.filePath("linked-folder")));
    ASSERT_TRUE(QFile::link("sub/not-yet.pdf", folder.filePath("relative")));
    ASSERT_TRUE(QFile::link(folder.filePath("relative"), folder.filePath("absolute-to-relative")));
    ASSERT_TRUE(QFile::link("loop-b", folder.filePath("loop-a")));
    ASSERT_TRUE(QFile::link("loop-a", folder.filePath("loop-b")));
    // A chain of links ending in "chain-40" -> "chained.pdf": "chain-1" starts 40 links, "chain-0" 41.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(QFile::link(QStringLiteral("chain-%1").arg(i + 1),
                                folder.filePath(QStringLiteral("chain-%1").arg(i))));
    }
    ASSERT_TRUE(QFile::link("chained.pdf", folder.filePath("chain-40")));

    const std::pair<const char*, QString> cases[] = {
        {"plain.pdf", real + "/plain.pdf"},
        {"relative", real + "/sub/not-yet.pdf"},
        {"absolute-to-relative", real + "/sub/not-yet.pdf"},
        {"linked-folder/x.pdf", real + "/sub/x.pdf"},
        {"chain-1", real + "/chained.pdf"},
    };
    for (const auto& [chosen, expected] : cases) {
        EXPECT_EQ(finalTargetOf(folder.filePath(chosen)).toStdString(), expected.toStdString()) << chosen;
    }
    // As many links as the kernel follows, and no more.
    writeFile(folder.filePath("chained.pdf"), "end");
    EXPECT_EQ(contentOf(folder.filePath("chain-1")), "end");
    EXPECT_FALSE(QFile(folder.filePath("chain-0")).open(QIODevice::ReadOnly));
    for (const char* chosen : {"loop-a", "chain-0"}) {
        try {
            finalTargetOf(folder.filePath(chosen));
            ADD_FAILURE() << "a loop of links was followed: " << chosen;
        } catch (const FileWriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      (folder.filePath(chosen) + ": Too many levels of symbolic links").toStdString());
        }
    }
}
