// The calls that give a finished document its permissions, made to fail on purpose: this executable
// defines fchmod, fchown, fsetxattr and fremovexattr itself, and one of them fails with a chosen errno
// for the scope of one object. An answer that only says the file system keeps no modes, owners or
// ACLs (EPERM, ENOTSUP, EOPNOTSUPP) must not fail the write, and must leave nobody more access than
// the old file gave; any other failure fails it, and the old file stays as it was with nothing left
// beside it.
#include "platform/files/StagedFile.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"

#include <QProcess>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <optional>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

enum class Call { None, Fchmod, Fchown, Fsetxattr, Fremovexattr };

std::atomic<Call> failingCall{Call::None};
std::atomic<int> failingError{0};
std::atomic<int> failedCalls{0};

// Makes every call of one function fail with `error` while it lives.
class FailingCall {
public:
    FailingCall(Call call, int error) {
        failedCalls = 0;
        failingError = error;
        failingCall = call;
    }
    ~FailingCall() { failingCall = Call::None; }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;
};

bool fails(Call call) {
    if (failingCall != call) return false;
    ++failedCalls;
    errno = failingError;
    return true;
}

// The C library's own function of a name, which this executable's stands in for.
template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

gid_t groupOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_gid;
}

bool hasAccessAcl(const QString& path) {
    return ::getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// Gives a file an ACL with Debian's setfacl (the acl package). False where the file system keeps no
// ACLs; any other failure fails the test, since without the tool nothing would be checked.
bool setAcl(const QString& acl, const QString& path) {
    QProcess setfacl;
    setfacl.start("setfacl", {"-m", acl, path});
    EXPECT_TRUE(setfacl.waitForFinished(-1)) << "setfacl, of Debian's acl package, is needed";
    if (setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0) return true;
    const QByteArray complaint = setfacl.readAllStandardError();
    EXPECT_TRUE(complaint.contains("Operation not supported")) << complaint.toStdString();
    return false;
}

}  // namespace

extern "C" {

int fchmod(int fd, mode_t mode) noexcept {
    static const auto next = real<int (*)(int, mode_t)>("fchmod");
    return fails(Call::Fchmod) ? -1 : next(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
    static const auto next = real<int (*)(int, uid_t, gid_t)>("fchown");
    return fails(Call::Fchown) ? -1 : next(fd, owner, group);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    static const auto next = real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    return fails(Call::Fsetxattr) ? -1 : next(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) noexcept {
    static const auto next = real<int (*)(int, const char*)>("fremovexattr");
    return fails(Call::Fremovexattr) ? -1 : next(fd, name);
}

}  // extern "C"

// Each call failing at the commit, with a cause that must fail it and with those that must not, for
// both ways the new content is kept until then.
TEST(PermissionFaults, ACallThatFailsFailsTheCommitUnlessTheFileSystemKeepsNoPermissions) {
    enum class Old { None, Mode0640, NamedUserOnly, OtherGroup };
    struct Case {
        const char* name;
        Call call;
        int error;
        Old old;
        std::optional<mode_t> written;  // the finished file's mode; none when the commit must fail
    };
    // ENOTSUP and EOPNOTSUPP are one number on Linux; one row stands for both.
    const Case cases[] = {
        {"fchmod, EIO", Call::Fchmod, EIO, Old::Mode0640, std::nullopt},
        {"fchmod, EIO, new file", Call::Fchmod, EIO, Old::None, std::nullopt},
        {"fchmod, EPERM", Call::Fchmod, EPERM, Old::Mode0640, 0600},
        {"fchmod, EOPNOTSUPP", Call::Fchmod, EOPNOTSUPP, Old::Mode0640, 0600},
        {"fsetxattr, EIO", Call::Fsetxattr, EIO, Old::NamedUserOnly, std::nullopt},
        // Without the ACL the owning group, which had no access, gets none: not the mask's rw.
        {"fsetxattr, EPERM", Call::Fsetxattr, EPERM, Old::NamedUserOnly, 0600},
        {"fsetxattr, EOPNOTSUPP", Call::Fsetxattr, EOPNOTSUPP, Old::NamedUserOnly, 0600},
        {"fremovexattr, EIO", Call::Fremovexattr, EIO, Old::Mode0640, std::nullopt},
        {"fremovexattr, EOPNOTSUPP", Call::Fremovexattr, EOPNOTSUPP, Old::Mode0640, 0640},
        {"fchown, EIO", Call::Fchown, EIO, Old::OtherGroup, std::nullopt},
        // Where the file cannot be given to the old group, the group it has gets nothing.
        {"fchown, EPERM", Call::Fchown, EPERM, Old::OtherGroup, 0600},
    };
    const QString shown = QStringLiteral("/where/the/user/chose/report.pdf");
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (naming == StagedFile::Naming::Hidden ? ", hidden" : ", unnamed"));
            // Only root can give a file to a group it is no member of.
            if (c.old == Old::OtherGroup && ::geteuid() != 0) continue;
            QTemporaryDir folder;
            const QString target = folder.filePath("report.pdf");
            if (c.old != Old::None) {
                writeOldFile(target);
                const mode_t mode = c.old == Old::OtherGroup      ? 0660
                                    : c.old == Old::NamedUserOnly ? 0600
                                                                  : 0640;
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
                if (c.old == Old::NamedUserOnly) {
                    if (!setAcl("u:65534:rw-,g::---,m::rw-", target)) {
                        std::cout << "skipped " << c.name << ": " << folder.path().toStdString()
                                  << " keeps no ACLs\n";
                        continue;
                    }
                }
                if (c.old == Old::OtherGroup) {
                    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), -1, 65534), 0);
                }
            }
            const FileState before = FileState::of(target);
            const mode_t modeBefore = c.old == Old::None ? 0 : modeOf(target);

            std::optional<std::string> error;
            {
                StagedFile staged(target, shown, naming);
                staged.device().write("new");
                const FailingCall failing(c.call, c.error);
                try {
                    staged.commit();
                } catch (const FileWriteError& e) {
                    error = e.what();
                }
                EXPECT_GT(failedCalls, 0) << "the call was never made";
            }

            if (!c.written) {
                EXPECT_EQ(error, shown.toStdString() + ": Input/output error");
                EXPECT_EQ(FileState::of(target), before);
                EXPECT_EQ(c.old == Old::None ? 0 : modeOf(target), modeBefore);
                EXPECT_EQ(folderEntries(folder.path()),
                          c.old == Old::None ? QStringList() : QStringList{"report.pdf"});
                continue;
            }
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(FileState::of(target).bytes, "new");
            EXPECT_EQ(modeOf(target), *c.written);
            EXPECT_FALSE(hasAccessAcl(target));
            if (c.old == Old::OtherGroup) {
                EXPECT_EQ(groupOf(target), ::getegid());
            }
            EXPECT_EQ(folderEntries(folder.path()), QStringList{"report.pdf"});
        }
    }
}

class PermissionFaultExportTest : public ExportTest {
protected:
    void SetUp() override { QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2); }
};

// What the user meets when the permissions cannot be given: the export's message with the chosen file
// and the system's cause, and the old document as it was.
TEST_F(PermissionFaultExportTest, AFailedChangeOfModeFailsTheExportAndKeepsTheOldFile) {
    const Operation op = pdfOperations()[0];
    const QString destination = doc("inventory.pdf");
    writeOldFile(destination);
    ASSERT_TRUE(QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const FileState before = FileState::of(destination);

    {
        const FailingCall failing(Call::Fchmod, EIO);
        op.run(exporter, destination);
        EXPECT_GT(failedCalls, 0) << "the mode was never changed";
    }

    EXPECT_EQ(rec->messages.join('\n').toStdString(),
              (op.prefix + destination + ": Input/output error").toStdString());
    EXPECT_EQ(FileState::of(destination), before);
    EXPECT_EQ(modeOf(destination), 0640u);
    EXPECT_EQ(folderEntries(docs.path()), QStringList{"inventory.pdf"});
}
