// Documents replaced by root of a user namespace that does not map every id (tests/support/
// in-user-namespace.sh): a file whose owner or group the namespace does not map shows as the overflow id,
// which the namespace's map may hold all the same, so that giving the document to it would give it to
// an id nobody has outside. Such an owner or group is nobody's: an owner that cannot be given fails the
// export saying so, and keeps the old file; a group that cannot be given gets nothing. Whether the file
// may be written is what `cp` by the same user over a twin of it finds; giving it to its owner is a
// step `cp` does not take, so an export refused for an owner that cannot be given replaces a file that
// `cp` writes (unmapped-owner here, logins on sshfs): only a refusal as read-only must match cp's.
// Anywhere else the test is skipped.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"

#include <QRegularExpression>

#include <string>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace {

// What the folder holds besides the documents and their twins: an export's left-over file.
QStringList strayEntries(const QString& folder) {
    return folderEntries(folder).filter(QRegularExpression("^(?!(cp-)?(un)?mapped-(owner|group)\\.)"));
}

}  // namespace

class UnmappedOwnerTest : public ExportTest {
protected:
    void SetUp() override {
        folder = qEnvironmentVariable("TQ_UNMAPPED_FOLDER");
        if (folder.isEmpty()) GTEST_SKIP() << "runs in the user namespace that CTest makes for it";
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }
    QString folder;
};

TEST_F(UnmappedOwnerTest, AnOwnerOrGroupTheNamespaceDoesNotMapIsGivenNothing) {
    for (const Operation& op :
         {pdfOperations().first(), xlsxOperations().first(), docxOperations().first()}) {
        SCOPED_TRACE(op.prefix.toStdString());
        const QString unmappedOwner = folder + "/unmapped-owner." + extensionOf(op);
        const QString unmappedGroup = folder + "/unmapped-group." + extensionOf(op);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(unmappedOwner).constData(), &info), 0);
        ASSERT_EQ(info.st_uid, 65534u) << "the owner shows as the overflow user";
        const FileState before = FileState::of(unmappedOwner);
        for (const QString& name : {unmappedOwner, unmappedGroup}) {
            const QString twin = folder + "/cp-" + QFileInfo(name).fileName();
            EXPECT_FALSE(cpIsRefused(twin)) << name.toStdString();
            QFile::remove(twin);
        }
        rec->messages.clear();

        op.run(exporter, unmappedOwner);
        EXPECT_TRUE(op.run(exporter, unmappedGroup));

        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + unmappedOwner +
                   ": the file's owner is not mapped in this user namespace, so the document could not be "
                   "given to them.")
                      .toStdString());
        EXPECT_EQ(FileState::of(unmappedOwner), before);
        ASSERT_EQ(::stat(QFile::encodeName(unmappedOwner).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_mode & 07777, 0666u);
        // The owner is kept, the group the document stays in (root's) gets nothing, and the old group's
        // members count as anyone else, who had what they had.
        EXPECT_TRUE(readsAsWhole(unmappedGroup));
        ASSERT_EQ(::stat(QFile::encodeName(unmappedGroup).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 4101u);
        EXPECT_EQ(info.st_gid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0606u);
    }
    EXPECT_EQ(strayEntries(folder), QStringList());
}

// Files of the namespace's own user or group 65534, which the map holds, show as the overflow ids all
// the same: the kernel, which lets root of the namespace override a file's permissions only where its
// owner and group are both mapped, tells them from the ids it does not map. Each is replaced, as `cp`
// replaces it, and keeps its owner, group and mode.
TEST_F(UnmappedOwnerTest, AMappedOwnerOrGroupThatShowsAsTheOverflowIdIsKept) {
    for (const Operation& op :
         {pdfOperations().first(), xlsxOperations().first(), docxOperations().first()}) {
        const std::tuple<const char*, uid_t, gid_t, mode_t> files[] = {
            {"mapped-owner", 65534, 65534, 0640},
            {"mapped-group", 4101, 65534, 0660},
        };
        for (const auto& [stem, owner, group, mode] : files) {
            const QString name = folder + '/' + stem + '.' + extensionOf(op);
            SCOPED_TRACE(name.toStdString());
            const QString twin = folder + "/cp-" + QFileInfo(name).fileName();
            EXPECT_FALSE(cpIsRefused(twin));
            QFile::remove(twin);
            rec->messages.clear();

            EXPECT_TRUE(op.run(exporter, name));

            EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
            EXPECT_TRUE(readsAsWhole(name));
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
            EXPECT_EQ(info.st_uid, owner);
            EXPECT_EQ(info.st_gid, group);
            EXPECT_EQ(info.st_mode & 07777, mode);
        }
    }
    EXPECT_EQ(strayEntries(folder), QStringList());
}

// The same on sshfs (run inside tests/support/on-sshfs.sh), where every file shows as the overflow user:
// whether the old file may be written is the server's answer to the login, which no capability of this
// namespace's root changes, and the login's own file, which the server lets it write, is nobody's here.
// Each stays as it was.
TEST_F(UnmappedOwnerTest, OnSshfsAFileShownAsTheOverflowUserIsNobodys) {
    const QString disk = qEnvironmentVariable("TQ_SSHFS_DISK");
    if (disk.isEmpty()) GTEST_SKIP() << "runs in the user namespace that CTest makes for it on sshfs";
    const QString behind = disk.section(':', 2, 2);
    const auto stateOf = [&](const QString& name) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(behind + '/' + name).constData(), &info), 0) << name.toStdString();
        return std::tuple(info.st_ino, info.st_mode, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const QStringList entries = entriesBehind(behind);
    for (const QString& mount : {disk.section(':', 0, 0), disk.section(':', 1, 1)}) {
        for (const Operation& op :
             {pdfOperations().first(), xlsxOperations().first(), docxOperations().first()}) {
            const std::pair<QString, QString> files[] = {
                {"root", "the file is read-only."},
                {"theirs", "the file is read-only."},
                {"logins",
                 "the file's owner is not mapped in this user namespace, so the document could not be given "
                 "to them."},
            };
            for (const auto& [stem, cause] : files) {
                const QString name = stem + '.' + extensionOf(op);
                SCOPED_TRACE(mount.toStdString() + ", " + name.toStdString());
                struct stat info {};
                ASSERT_EQ(::stat(QFile::encodeName(mount + '/' + name).constData(), &info), 0);
                ASSERT_EQ(info.st_uid, 65534u) << "the owner shows as the overflow user";
                const auto before = stateOf(name);
                EXPECT_EQ(cpIsRefused(mount + "/cp-" + name), cause == "the file is read-only.");
                rec->messages.clear();

                op.run(exporter, mount + '/' + name);

                EXPECT_EQ(rec->messages.join('\n').toStdString(),
                          (op.prefix + mount + '/' + name + ": " + cause).toStdString());
                EXPECT_EQ(stateOf(name), before);
            }
        }
    }
    EXPECT_EQ(entriesBehind(behind), entries);
}
