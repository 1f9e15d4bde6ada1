// Documents on a folder served by an sshd on the loopback and mounted through sshfs for everyone,
// logged in as a user made for the test (tests/support/on-sshfs.sh), exported by a local user whose uid
// is not the login's: the server decides what may be written, as it decides for `cp` over the file, and
// sshfs shows the server's ids as they are. Anywhere else the test is skipped.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/OwnedFile.h"

#include <QProcess>

#include <chrono>
#include <string>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A local user, not root, for a scope.
class AsLocalUser {
public:
    explicit AsLocalUser(uid_t uid) {
        switched_ = ::setgroups(0, nullptr) == 0 && ::setegid(uid) == 0 && ::seteuid(uid) == 0;
    }
    ~AsLocalUser() {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }
    AsLocalUser(const AsLocalUser&) = delete;
    AsLocalUser& operator=(const AsLocalUser&) = delete;
    bool switched() const { return switched_; }

private:
    bool switched_ = false;
};

// The local user who exports; the server knows no user of that uid, and files of it are not the login's.
constexpr uid_t kLocalUser = 4101;

}  // namespace

class SshfsDiskTest : public ExportTest {
protected:
    void SetUp() override {
        // "<mount>:<mount with idmap=user>:<the folder behind it>:<the login's uid>:<its name>"
        const QString disk = qEnvironmentVariable("TQ_SSHFS_DISK");
        if (disk.isEmpty()) GTEST_SKIP() << "runs on the folder that CTest serves through sshfs for it";
        mounts = {disk.section(':', 0, 0), disk.section(':', 1, 1)};
        behind = disk.section(':', 2, 2);
        login = disk.section(':', 3, 3).toUInt();
        loginName = disk.section(':', 4, 4);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }

    static QList<Operation> operations() {
        return {pdfOperations().first(), xlsxOperations().first(), docxOperations().first()};
    }

    // Runs `op` into `mount` as the local user; the messages it gave.
    std::string exportAsLocalUser(const Operation& op, const QString& mount, const QString& name) {
        rec->messages.clear();
        const AsLocalUser user(kLocalUser);
        EXPECT_TRUE(user.switched());
        op.run(exporter, mount + '/' + name);
        return rec->messages.join('\n').toStdString();
    }

    // Whether `cp` as the local user over a twin of the served file, made beside it by root with the
    // file's owner, group, mode and ACL and under a name sshfs has kept nothing of, is refused: the
    // export over the file must be refused exactly where it is. The twin goes again.
    bool cpRefusedOverATwin(const QString& mount, const QString& name) {
        const QString twin = "cp-" + name;
        QProcess copy;
        copy.start("/bin/cp", {"-a", behind + '/' + name, behind + '/' + twin});
        EXPECT_TRUE(copy.waitForFinished(-1) && copy.exitCode() == 0) << copy.readAllStandardError().data();
        bool refused = false;
        {
            const AsLocalUser user(kLocalUser);
            EXPECT_TRUE(user.switched());
            refused = cpIsRefused(mount + '/' + twin);
        }
        QFile::remove(behind + '/' + twin);
        return refused;
    }

    // As sshfs mounts by default, and with idmap=user, where the login's files show as root's.
    QStringList mounts;
    QString behind, loginName;
    uid_t login = 0;
};

// The login's own document, made by the first export and replaced by the second a moment later: the
// server lets the login write it, whatever uid the local user has, and whoever the mount shows as its
// owner.
TEST_F(SshfsDiskTest, TheLoginsOwnDocumentIsReplacedByALocalUserOfAnotherUid) {
    for (const QString& mount : mounts) {
        for (const Operation& op : operations()) {
            SCOPED_TRACE(mount.toStdString() + ", " + op.prefix.toStdString());
            const QString name = "mine." + extensionOf(op);
            ASSERT_EQ(exportAsLocalUser(op, mount, name), "");
            const Owned first = ownedOf(behind + '/' + name);
            ASSERT_EQ(first.owner, login);
            EXPECT_FALSE(cpRefusedOverATwin(mount, name));

            EXPECT_EQ(exportAsLocalUser(op, mount, name), "");

            EXPECT_TRUE(readsAsWhole(behind + '/' + name));
            EXPECT_EQ(ownedOf(behind + '/' + name), first);
            EXPECT_EQ(entriesBehind(behind), QStringList{name});
            QFile::remove(behind + '/' + name);
        }
    }
}

// Files the server does not let the login write, whatever the ids sshfs shows say to this machine (one
// shows as the local user's own, one as in the local user's group): "read-only.", and the file stays as
// it was.
TEST_F(SshfsDiskTest, AFileTheServerRefusesTheLoginIsReadOnly) {
    const std::pair<const char*, Owned> files[] = {
        {"the local user's uid on the server, 0644", {kLocalUser, kLocalUser, 0644}},
        {"in the local user's group on the server, 0664", {4001, kLocalUser, 0664}},
        {"root's, 0600", {0, 0, 0600}},
        {"another user's, 0644", {4001, 4002, 0644}},
    };
    int made = 0;
    for (const QString& mount : mounts) {
        for (const Operation& op : operations()) {
            for (const auto& [what, owned] : files) {
                SCOPED_TRACE(mount.toStdString() + ", " + std::string(what) + ", " + op.prefix.toStdString());
                // A name of its own, which sshfs has kept nothing of.
                const QString name = QStringLiteral("theirs-%1.").arg(++made) + extensionOf(op);
                writeOwnedFile(behind + '/' + name, owned);
                const FileState before = FileState::of(behind + '/' + name);
                EXPECT_TRUE(cpRefusedOverATwin(mount, name));

                EXPECT_EQ(exportAsLocalUser(op, mount, name),
                          (op.prefix + mount + '/' + name + ": the file is read-only.").toStdString());

                EXPECT_EQ(FileState::of(behind + '/' + name), before);
                EXPECT_EQ(ownedOf(behind + '/' + name), owned);
                EXPECT_EQ(entriesBehind(behind), QStringList{name});
                QFile::remove(behind + '/' + name);
            }
        }
    }
}

// Another user's 0640 file on the server with an ACL entry that lets the login write it, which sftp does
// not show: it is replaced, as `cp` over it would be. The document is the login's, as the server makes
// it; nobody gains: the login gets what the server let it do, and the group the server keeps it in,
// the login's, gets nothing.
TEST_F(SshfsDiskTest, AFileAnAclOnTheServerLetsTheLoginWriteIsReplaced) {
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.prefix.toStdString());
        const QString name = "shared." + extensionOf(op);
        writeOwnedFile(behind + '/' + name, {4001, 4002, 0640});
        QProcess setfacl;
        setfacl.start("setfacl", {"-m", "u:" + loginName + ":rw-", behind + '/' + name});
        ASSERT_TRUE(setfacl.waitForFinished(-1));
        if (setfacl.exitCode() != 0) GTEST_SKIP() << "the served folder keeps no ACLs";
        EXPECT_FALSE(cpRefusedOverATwin(mounts.first(), name));

        EXPECT_EQ(exportAsLocalUser(op, mounts.first(), name), "");

        EXPECT_TRUE(readsAsWhole(behind + '/' + name));
        EXPECT_EQ(ownedOf(behind + '/' + name), (Owned{login, login, 0600}));
        EXPECT_EQ(entriesBehind(behind), QStringList{name});
        QFile::remove(behind + '/' + name);
    }
}

// Files the server lets the login write whose owner is not the one the server makes of the document,
// the login, or shows as someone else: the login's own, which shows with the login's uid (with
// idmap=user as root's), not the local user's; one of the local user's uid on the server that the login
// may write as a member of its group; one that an ACL entry lets the login write, which sftp shows as a
// plain group grant. Each is replaced, and nobody gains, whoever the ids shown make the local user out
// to be: no class of the document has a bit the old file's lacked, an execute bit least of all.
TEST_F(SshfsDiskTest, AReplacedFileGivesNoClassABitItLacked) {
    struct Old {
        const char* what;
        Owned owned;
        bool aclForLogin;
    };
    const Old files[] = {
        {"the login's own, 0664", {login, login, 0664}, false},
        {"the local user's uid in the login's group on the server, 0664", {kLocalUser, login, 0664}, false},
        {"the local user's uid and group on the server, 0644 and an ACL entry for the login",
         {kLocalUser, kLocalUser, 0644},
         true},
    };
    int made = 0;
    for (const QString& mount : mounts) {
        for (const Operation& op : operations()) {
            for (const Old& old : files) {
                SCOPED_TRACE(mount.toStdString() + ", " + old.what + ", " + op.prefix.toStdString());
                const QString name = QStringLiteral("writable-%1.").arg(++made) + extensionOf(op);
                const QString served = behind + '/' + name;
                writeOwnedFile(served, old.owned);
                if (old.aclForLogin) {
                    QProcess setfacl;
                    setfacl.start("setfacl", {"-m", "u:" + loginName + ":rw-", served});
                    ASSERT_TRUE(setfacl.waitForFinished(-1));
                    if (setfacl.exitCode() != 0) {
                        QFile::remove(served);
                        continue;  // the served folder keeps no ACLs
                    }
                }
                const mode_t before = ownedOf(served).mode;
                EXPECT_FALSE(cpRefusedOverATwin(mount, name));

                EXPECT_EQ(exportAsLocalUser(op, mount, name), "");

                EXPECT_TRUE(readsAsWhole(served));
                const mode_t after = ownedOf(served).mode;
                EXPECT_EQ(after & 0111, 0u) << std::oct << after;
                EXPECT_EQ(after & ~before, 0u) << std::oct << before << " became " << after;
                EXPECT_EQ(entriesBehind(behind), QStringList{name});
                QFile::remove(served);
            }
        }
    }
}

// Root's export over a file that the server lets the login write but whose owner, another user, root
// cannot give the document to (sftp refuses every change of owner): refused with the server's cause.
// The disk is asked once whether the file may be written, by one open for writing that changes nothing,
// and the old file stays as it was. The server's own opens are watched where it makes them, behind the
// mount; sshfs passes a close on while the export goes on, so the watch waits for the first and then a
// moment longer for any other.
TEST_F(SshfsDiskTest, ARefusedExportAsksTheDiskOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "root alone writes no document it cannot give to the old owner";
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.prefix.toStdString());
        const QString name = "group-writable." + extensionOf(op);
        const QString served = behind + '/' + name;
        writeOwnedFile(served, {4001, login, 0664});
        const FileState before = FileState::of(served);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(served).constData(), IN_OPEN | IN_CLOSE_WRITE),
                  0);
        rec->messages.clear();

        op.run(exporter, mounts.first() + '/' + name);

        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + mounts.first() + '/' + name + ": Permission denied").toStdString());
        int opens = 0, closedAfterWriting = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int quiet = 0; quiet < 5 && std::chrono::steady_clock::now() < deadline;) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                if (closedAfterWriting > 0) ++quiet;
                continue;
            }
            alignas(inotify_event) char events[4096];
            const ssize_t size = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                opens += (event->mask & IN_OPEN) != 0;
                closedAfterWriting += (event->mask & IN_CLOSE_WRITE) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(closedAfterWriting, 1);
        EXPECT_EQ(FileState::of(served), before);
        EXPECT_EQ(ownedOf(served), (Owned{4001, login, 0664}));
        EXPECT_EQ(entriesBehind(behind), QStringList{name});
        QFile::remove(served);
    }
}
