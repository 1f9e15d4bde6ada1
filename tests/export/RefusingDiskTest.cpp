// Every document onto disks that answer a change of owner or group in their own ways (bindfs): one that
// reports a change of group done and keeps the file in the writer's group, one that refuses every
// change of group, one that reports a change of owner done and keeps the writer as the owner; onto
// one that keeps a name it has looked up for a minute but no attributes, where a file that was deleted
// behind it is still named, and one that keeps attributes for an hour, where a file changed behind it
// still shows as it was; and onto a FUSE disk whose driver lets everyone write every file, whatever ids
// it shows (fusefat without default_permissions). CTest runs this with such disks mounted
// (tests/support/on-refusing-disks.sh); anywhere else it is skipped.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/OwnedFile.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user a test exports as, for a scope: the effective ids and the groups, so that root comes back.
class AsUser {
public:
    AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
        switched_ =
            ::setgroups(groups.size(), groups.data()) == 0 && ::setegid(gid) == 0 && ::seteuid(uid) == 0;
    }
    ~AsUser() {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
        EXPECT_EQ(::setgroups(0, nullptr), 0);
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool switched() const { return switched_; }

private:
    bool switched_ = false;
};

// A user of this system, not root, and another user's document's owner and group.
constexpr uid_t kUser = 4101;
constexpr gid_t kSharedGroup = 4102;
constexpr Owned kAnotherUsers{4001, 4002, 0640};

}  // namespace

class RefusingDiskTest : public ExportTest {
protected:
    void SetUp() override {
        // "<kind>:<mount>:<the folder behind it>" for each kind of disk.
        const QString disks = qEnvironmentVariable("TQ_REFUSING_DISKS");
        if (disks.isEmpty()) GTEST_SKIP() << "runs on the disks that CTest mounts for it";
        for (const QString& disk : disks.split(' ', Qt::SkipEmptyParts))
            this->disks[disk.section(':', 0, 0)] = {disk.section(':', 1, 1), disk.section(':', 2, 2)};
        ASSERT_EQ(this->disks.size(), 6u);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }

    // A document of each format.
    static QList<Operation> operations() {
        return {pdfOperations().first(), xlsxOperations().first(), docxOperations().first()};
    }

    // The document of `op` in the folder, and its name behind the mount.
    static QString documentIn(const QString& folder, const Operation& op) {
        return folder + "/inventory." + extensionOf(op);
    }

    std::map<QString, std::pair<QString, QString>> disks;
};

// A user's own document in a group they share with others: where the disk keeps the file in the
// user's own group or refuses the change of group, it is written all the same, the user's own, and
// that group, of which the user is the only member, gets nothing; so do the members of the shared
// group, who count as anyone else now, and anyone else got nothing before.
TEST_F(RefusingDiskTest, AUsersOwnDocumentIsWrittenWhereTheGroupIsNotKeptOrRefusedAndNobodyGains) {
    for (const QString kind : {"chgrp-ignore", "chgrp-deny"}) {
        const auto& [mount, behind] = disks.at(kind);
        for (const mode_t mode : {0600, 0640, 0660}) {
            for (const Operation& op : operations()) {
                SCOPED_TRACE(kind.toStdString() + ", " + op.prefix.toStdString() + std::to_string(mode));
                writeOwnedFile(documentIn(behind, op), {kUser, kSharedGroup, mode});
                rec->messages.clear();

                {
                    const AsUser user(kUser, kUser, {kSharedGroup});
                    ASSERT_TRUE(user.switched());
                    EXPECT_TRUE(op.run(exporter, documentIn(mount, op)));
                }

                EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
                EXPECT_TRUE(readsAsWhole(documentIn(mount, op)));
                EXPECT_EQ(ownedOf(documentIn(behind, op)), (Owned{kUser, kUser, 0600}));
                QFile::remove(documentIn(behind, op));
            }
        }
        EXPECT_EQ(entriesBehind(behind).join(", ").toStdString(), "");
    }
}

// Root replacing another user's document where the disk refuses or ignores only the change of group:
// the old owner keeps it, and the group it stays in, root's, gets nothing.
TEST_F(RefusingDiskTest, RootGivesTheOldOwnerWhereOnlyTheGroupIsRefusedOrNotKept) {
    for (const QString kind : {"chgrp-deny", "chgrp-ignore"}) {
        const auto& [mount, behind] = disks.at(kind);
        for (const Operation& op : operations()) {
            SCOPED_TRACE(kind.toStdString() + ", " + op.prefix.toStdString());
            writeOwnedFile(documentIn(behind, op), kAnotherUsers);
            rec->messages.clear();

            EXPECT_TRUE(op.run(exporter, documentIn(mount, op)));

            EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
            EXPECT_TRUE(readsAsWhole(documentIn(mount, op)));
            EXPECT_EQ(ownedOf(documentIn(behind, op)), (Owned{kAnotherUsers.owner, ::getegid(), 0600}));
            QFile::remove(documentIn(behind, op));
        }
        EXPECT_EQ(entriesBehind(behind).join(", ").toStdString(), "");
    }
}

// Where the disk reports the old owner given but keeps root as the owner, the document would be root's
// with the permissions of the old owner: the export fails, and the old document stays as it was.
TEST_F(RefusingDiskTest, AnOwnerNotKeptFailsTheExportAndKeepsTheOldDocument) {
    const auto& [mount, behind] = disks.at(QStringLiteral("chown-ignore"));
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.prefix.toStdString());
        writeOwnedFile(documentIn(behind, op), kAnotherUsers);
        const FileState before = FileState::of(documentIn(behind, op));
        rec->messages.clear();

        op.run(exporter, documentIn(mount, op));

        EXPECT_EQ(
            rec->messages.join('\n').toStdString(),
            (op.prefix + documentIn(mount, op) + ": the disk did not keep the file's owner.").toStdString());
        EXPECT_EQ(FileState::of(documentIn(behind, op)), before);
        EXPECT_EQ(ownedOf(documentIn(behind, op)), kAnotherUsers);
        EXPECT_EQ(entriesBehind(behind), QStringList{QFileInfo(documentIn(behind, op)).fileName()});
        QFile::remove(documentIn(behind, op));
    }
}

// An old document deleted behind the disk while the disk still knows its name: the export writes a
// new document, with what the system gives a new file, and not the deleted one's owner or mode.
TEST_F(RefusingDiskTest, AnOldDocumentDeletedBehindTheDiskIsReplacedByANewOne) {
    const auto& [mount, behind] = disks.at(QStringLiteral("late-names"));
    const mode_t umask = ::umask(022);
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.prefix.toStdString());
        writeOwnedFile(documentIn(behind, op), kAnotherUsers);
        // The disk looks the name up, and keeps it; then another deletes the file.
        ASSERT_EQ(ownedOf(documentIn(mount, op)), kAnotherUsers);
        ASSERT_TRUE(QFile::remove(documentIn(behind, op)));
        rec->messages.clear();

        EXPECT_TRUE(op.run(exporter, documentIn(mount, op)));

        EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
        EXPECT_TRUE(readsAsWhole(documentIn(mount, op)));
        EXPECT_EQ(ownedOf(documentIn(behind, op)), (Owned{::geteuid(), ::getegid(), 0644}));
        QFile::remove(documentIn(behind, op));
    }
    ::umask(umask);
}

// Another client makes root's document another user's 0600 behind a disk that still shows it as root's
// 0644: root's export gives the new document that user, that group and that mode, read from the disk,
// not what the disk last showed, which would let everyone read it.
TEST_F(RefusingDiskTest, TheOldOwnerAndModeAreTheDisksNowNotWhatItLastShowed) {
    const auto& [mount, behind] = disks.at(QStringLiteral("late-attributes"));
    const Owned roots{0, 0, 0644};
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.prefix.toStdString());
        writeOwnedFile(documentIn(behind, op), roots);
        ASSERT_EQ(ownedOf(documentIn(mount, op)), roots);
        writeOwnedFile(documentIn(behind, op), kAnotherUsers);
        ASSERT_EQ(ownedOf(documentIn(mount, op)), roots) << "the disk no longer shows what it last showed";
        rec->messages.clear();

        EXPECT_TRUE(op.run(exporter, documentIn(mount, op)));

        EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
        EXPECT_TRUE(readsAsWhole(documentIn(behind, op)));
        EXPECT_EQ(ownedOf(documentIn(behind, op)), kAnotherUsers);
        QFile::remove(documentIn(behind, op));
    }
}

// A disk whose driver is asked every access check and implements none, which the kernel takes for yes,
// and whose ids are its own: each file shows as user 4001's, in group 4002, 0660, and the driver lets
// everyone write every file. Whoever exports replaces a document, as `cp` by the same user over a twin
// of it does, whatever the ids it shows say, and the document shows as every file there does.
TEST_F(RefusingDiskTest, WhereTheDiskLetsEveryoneWriteEveryoneReplacesADocument) {
    const QString mount = disks.at(QStringLiteral("says-yes")).first;
    struct Exporter {
        const char* name;
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;
    };
    const Exporter exporters[] = {
        {"the owner it shows", 4001, 4001, {}},
        {"a member of the group it shows", kUser, kUser, {4002}},
        {"root", 0, 0, {}},
        {"anyone else", kUser, kUser, {}},
    };
    for (const Operation& op : operations()) {
        for (const Exporter& who : exporters) {
            SCOPED_TRACE(std::string(who.name) + ", " + op.prefix.toStdString());
            writeOldFile(documentIn(mount, op));
            ASSERT_EQ(ownedOf(documentIn(mount, op)), (Owned{4001, 4002, 0660}));
            const QString twin = mount + "/cp-" + QFileInfo(documentIn(mount, op)).fileName();
            writeOldFile(twin);
            rec->messages.clear();

            {
                std::optional<AsUser> user;
                if (who.uid != 0) {
                    ASSERT_TRUE(user.emplace(who.uid, who.gid, who.groups).switched());
                }
                EXPECT_FALSE(cpIsRefused(twin));
                op.run(exporter, documentIn(mount, op));
            }
            QFile::remove(twin);

            EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
            EXPECT_TRUE(readsAsWhole(documentIn(mount, op)));
            EXPECT_EQ(ownedOf(documentIn(mount, op)), (Owned{4001, 4002, 0660}));
            EXPECT_EQ(folderEntries(mount), QStringList{QFileInfo(documentIn(mount, op)).fileName()});
            QFile::remove(documentIn(mount, op));
        }
    }
}

// A user's own document that another client, a moment after the user looked at it, gives to another
// user, makes read-only, or replaces with another user's file, behind a disk whose kernel copy of the
// file still shows it as the user's own 0644 (bindfs, which leaves the check of access to the kernel):
// the export is refused as the file's ids are now, and the file stays as the other client left it.
// Here the export is refused where `cp` is not: `cp` by the user over a twin changed the same way just
// before writes it, since the kernel checks its stale copy of the ids and bindfs, run by root, writes
// whatever the kernel lets through. Once the kernel knows the file as it is (the export's look brings it
// up to date), `cp` over it is refused as the export was.
TEST_F(RefusingDiskTest, AChangeAnotherClientMadeJustBeforeIsSeen) {
    const auto& [mount, behind] = disks.at(QStringLiteral("late-attributes"));
    const Owned users{kUser, kUser, 0644};
    struct Change {
        const char* name;
        std::function<void(const QString&)> make;
        Owned after;
    };
    const Change changes[] = {
        {"given to another user",
         [](const QString& path) { ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4001, 4002), 0); },
         {4001, 4002, 0644}},
        {"made read-only",
         [](const QString& path) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0); },
         {kUser, kUser, 0444}},
        {"replaced with another user's file",
         [](const QString& path) {
             writeOwnedFile(path + ".other", kAnotherUsers);
             ASSERT_EQ(::rename(QFile::encodeName(path + ".other").constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         kAnotherUsers},
    };
    int made = 0;
    for (const Operation& op : operations()) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + ", " + op.prefix.toStdString());
            // A name of its own, which the disk has not looked at before.
            const QString name = QStringLiteral("changed-%1.").arg(++made) + extensionOf(op);
            const QString atMount = mount + '/' + name, atBehind = behind + '/' + name;
            const QString twinAtMount = mount + "/cp-" + name, twinBehind = behind + "/cp-" + name;
            for (const QString& path : {atBehind, twinBehind}) writeOwnedFile(path, users);
            {
                const AsUser user(kUser, kUser, {});
                ASSERT_TRUE(user.switched());
                ASSERT_EQ(ownedOf(atMount), users);
                ASSERT_EQ(ownedOf(twinAtMount), users);
            }
            change.make(atBehind);
            change.make(twinBehind);
            ASSERT_EQ(ownedOf(atMount), users) << "the disk no longer shows what it last showed";
            ASSERT_EQ(ownedOf(twinAtMount), users);
            const FileState before = FileState::of(atBehind);
            rec->messages.clear();

            {
                const AsUser user(kUser, kUser, {});
                ASSERT_TRUE(user.switched());
                EXPECT_FALSE(cpIsRefused(twinAtMount));
                op.run(exporter, atMount);
                // The export asked the disk for the file's attributes, which the kernel now checks too.
                EXPECT_TRUE(cpIsRefused(atMount));
            }
            QFile::remove(twinBehind);

            EXPECT_EQ(rec->messages.join('\n').toStdString(),
                      (op.prefix + atMount + ": the file is read-only.").toStdString());
            EXPECT_EQ(FileState::of(atBehind), before);
            EXPECT_EQ(ownedOf(atBehind), change.after);
            EXPECT_EQ(entriesBehind(behind), QStringList{name});
            QFile::remove(atBehind);
        }
    }
}
