// Writing a file whole or not at all, both where the file system makes unnamed files and under the
// hidden name that serves elsewhere.
#include "platform/files/StagedFile.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Runs one of Debian's acl tools (the acl package); its output, or nothing when it failed.
std::optional<QByteArray> aclTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// A file's owner, group and ACL as getfacl shows them, without the line that names the file.
QByteArray aclOf(const QString& path) {
    const std::optional<QByteArray> shown = aclTool("getfacl", {"-p", path});
    EXPECT_TRUE(shown) << "getfacl failed on " << path.toStdString();
    return shown ? shown->mid(shown->indexOf('\n') + 1) : QByteArray();
}

void setAcl(const QStringList& arguments) {
    EXPECT_TRUE(aclTool("setfacl", arguments)) << "setfacl " << arguments.join(' ').toStdString();
}

// Whether the file system of `folder` keeps ACLs. A failure for any other reason than that fails the
// test: without the tools nothing would be checked.
bool keepsAcls(const QString& folder) {
    const QString probe = folder + "/acl-probe";
    QFile(probe).open(QIODevice::WriteOnly);
    QProcess setfacl;
    setfacl.start("setfacl", {"-m", "u:65534:r", probe});
    EXPECT_TRUE(setfacl.waitForFinished(-1)) << "setfacl, of Debian's acl package, is needed";
    const QByteArray complaint = setfacl.readAllStandardError();
    QFile::remove(probe);
    if (setfacl.exitCode() == 0) return true;
    EXPECT_TRUE(complaint.contains("Operation not supported")) << complaint.toStdString();
    return false;
}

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

// What a killed export left under a hidden name goes with the next one in the folder; a user's file
// whose name only resembles one stays.
TEST_P(StagedFileTest, OnlyTheProgramsOwnAbandonedFilesAreCleared) {
    const QStringList resembling = {
        ".tq-notes.tmp", ".tq-.tmp",     ".tq-123456789.tmp", ".tq-1A2B.tmp",        ".tq-1a2b.tmp~",
        "tq-1a2b.tmp",   ".tq-1a2b.TMP", ".tq-1a2b",          ".tq-shared-1a2b.tmp", ".tq-1a2b3c.tmp.pdf"};
    for (const QString& name : resembling + QStringList{".tq-1a2b3c.tmp"}) writeFile(path(name), "kept?");
    {
        StagedFile staged(path("report.pdf"), path("report.pdf"), GetParam());
        staged.device().write("new");
        staged.commit();
    }
    QStringList expected = resembling + QStringList{"report.pdf"};
    expected.sort();
    EXPECT_EQ(entries(folder.path()).join(", ").toStdString(), expected.join(", ").toStdString());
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

// What is written before the commit may be what replaces a file nobody else can read: it is readable
// and writable by its owner alone, whatever the umask, and also where the folder's default ACL gives
// others access to every new file (the mode's group bits are then the ACL's mask).
TEST_P(StagedFileTest, TheNewContentIsTheOwnersAloneUntilTheCommit) {
    ASSERT_TRUE(QDir(folder.path()).mkdir("shared"));
    if (keepsAcls(folder.path())) {
        setAcl({"-d", "-m", "u::rwx,u:65534:rwx,g::rwx,m::rwx,o::rwx", path("shared")});
    }
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        for (const QString& target : {path("report.pdf"), path("shared/report.pdf")}) {
            SCOPED_TRACE(target.toStdString() + ", umask " + QString::number(mask, 8).toStdString());
            const ScopedUmask umask(mask);
            StagedFile staged(target, target, GetParam());
            staged.device().write("secret");
            EXPECT_EQ(modeOf(staged.libraryPath()), 0600u);
        }
    }
}

// The finished file's owner, group, mode and ACL are exactly the old file's, also when root replaces
// another user's file, or, for a new file, exactly what the system gives a file made in the same
// folder under the same umask: the kernel is the judge, by a file it makes beside ours, and getfacl
// reads both.
TEST_P(StagedFileTest, TheFinishedFileGetsExactlyTheOldOrTheSystemsPermissions) {
    if (!keepsAcls(folder.path())) {
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no ACLs";
    }
    const QString sharing = "u::rwx,u:65534:r-x,g::r-x,m::rwx,o::---";
    // Who the old file belongs to: the user writing it, or another group or user than theirs.
    enum class Owner { Writer, OtherGroup, OtherUser };
    struct Case {
        const char* name;
        mode_t old;             // 0: no file there
        QString oldAcl;         // given to the old file with setfacl
        QString folderDefault;  // the folder's default ACL
        Owner owner;
        mode_t umask;
    };
    const Case cases[] = {
        {"0640", 0640, {}, {}, Owner::Writer, 022},
        {"0600", 0600, {}, {}, Owner::Writer, 0},
        {"0604", 0604, {}, {}, Owner::Writer, 077},
        // Only the named user may read and write; the owning group may not, whatever the mask says.
        {"named user, group without access", 0600, "u:65534:rw-,g::---,m::rw-", {}, Owner::Writer, 022},
        {"no ACL of its own in a folder with a default ACL", 0640, {}, sharing, Owner::Writer, 022},
        {"another group's", 0660, {}, {}, Owner::OtherGroup, 022},
        {"another group's, with an ACL", 0640, "u:65534:r--,g::r--,m::rw-", {}, Owner::OtherGroup, 022},
        {"another user's", 0640, {}, {}, Owner::OtherUser, 022},
        // As the owner, that user may only read; the entry that names them counts once they are not.
        {"another user's, named in its ACL", 0440, "u:65534:rw-,g::r--,m::rw-", {}, Owner::OtherUser, 022},
        {"another user's, in a folder with a default ACL", 0600, {}, sharing, Owner::OtherUser, 022},
        {"new, umask 022", 0, {}, {}, Owner::Writer, 022},
        {"new, umask 027", 0, {}, {}, Owner::Writer, 027},
        // A default ACL takes the place of the umask.
        {"new, in a folder with a default ACL", 0, {}, sharing, Owner::Writer, 077},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a file to another user, or to a group it is no member of.
        if (c.owner != Owner::Writer && ::geteuid() != 0) continue;
        const QString where = path(c.name);
        ASSERT_TRUE(QDir(folder.path()).mkdir(c.name));
        const QString target = where + "/document";
        if (c.old != 0) {
            writeFile(target, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.old), 0);
            if (!c.oldAcl.isEmpty()) setAcl({"-m", c.oldAcl, target});
            if (c.owner != Owner::Writer) {
                const uid_t user = c.owner == Owner::OtherUser ? 65534 : static_cast<uid_t>(-1);
                ASSERT_EQ(::chown(QFile::encodeName(target).constData(), user, 65534), 0);
            }
        }
        if (!c.folderDefault.isEmpty()) setAcl({"-d", "-m", c.folderDefault, where});
        const ScopedUmask umask(c.umask);
        QByteArray expected;
        if (c.old != 0) {
            expected = aclOf(target);
        } else {
            const QString systemMade = where + "/made by the system";
            const int fd =
                ::open(QFile::encodeName(systemMade).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ASSERT_GE(fd, 0);
            ::close(fd);
            expected = aclOf(systemMade);
        }
        {
            StagedFile staged(target, target, GetParam());
            staged.device().write("new");
            staged.commit();
        }
        EXPECT_EQ(contentOf(target), "new");
        EXPECT_EQ(aclOf(target).toStdString(), expected.toStdString());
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
