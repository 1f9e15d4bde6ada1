// The calls that give a finished document its permissions, and the look at the old file before it,
// made to fail on purpose: this executable defines fchmod, fchown, getxattr, fsetxattr, fremovexattr and
// fstat itself, and some of them fail with a chosen errno for the scope of one object. An answer that only
// says the file system keeps no modes, owners or ACLs, or that this process may not give the owner or
// group (EPERM, ENOTSUP, EOPNOTSUPP, ENOSYS; EACCES and EINVAL for an owner or group; EACCES for an
// ACL) must not fail the write, and must leave nobody more access than the old file gave; any other
// failure fails it, and so does root's failure to give the old owner, and the old file stays as it was
// with nothing left beside it. fchown can also be made to report success and change nothing, as some
// disks do: for the owner that fails the write too, for the group it counts as refused.
#include "platform/files/StagedFile.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/CheckFaults.h"

#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

enum Call : unsigned {
    NoCall = 0,
    Fchmod = 1,
    Fchown = 2,
    Fsetxattr = 4,
    Fremovexattr = 8,
    FchownOfGroup = 16,  // fchown where it changes the group, as a disk that refuses only that does
    FstatOfOldFile = 32,  // fstat of a file held by its path alone: the look at the old file
    // getxattr of an access ACL answers one of a version this program does not know: of a kernel yet to
    // come, or of a disk's own making. It fails nothing.
    GetxattrOfAccessAcl = 64
};

// An error of 0: the call reports success and does nothing (fchown alone).
constexpr int kIgnored = 0;

std::atomic<unsigned> failingCalls{Call::NoCall};
std::atomic<int> failingError{0};
std::atomic<int> failedCalls{0};

// Makes every call of the functions named in `calls` fail with `error` while it lives.
class FailingCall {
public:
    FailingCall(unsigned calls, int error) {
        failedCalls = 0;
        failingError = error;
        failingCalls = calls;
    }
    ~FailingCall() { failingCalls = Call::NoCall; }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;
};

bool fails(Call call) {
    if ((failingCalls & call) == 0) return false;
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

uid_t ownerOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_uid;
}

bool hasAccessAcl(const QString& path) {
    return ::getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// Gives a file an ACL with Debian's setfacl (the acl package), or a folder its default ACL. False where
// the file system keeps no ACLs; any other failure fails the test, since without the tool nothing would
// be checked.
bool setAcl(const QString& acl, const QString& path, bool folderDefault = false) {
    QProcess setfacl;
    setfacl.start("setfacl",
                  folderDefault ? QStringList{"-d", "-m", acl, path} : QStringList{"-m", acl, path});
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
    if (fails(Call::Fchown) || (group != static_cast<gid_t>(-1) && fails(Call::FchownOfGroup)))
        return failingError == kIgnored ? 0 : -1;
    return next(fd, owner, group);
}

// A FUSE disk that still knows the name of a file deleted behind it answers the look at the file held
// by that name (O_PATH) with "No such file or directory".
int fstat(int fd, struct stat* info) noexcept {
    static const auto next = real<int (*)(int, struct stat*)>("fstat");
    if (checkFaults::failsNow(checkFaults::Call::Fstat)) return -1;
    if ((failingCalls & Call::FstatOfOldFile) != 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_PATH) != 0 && next(fd, info) == 0 && S_ISREG(info->st_mode) &&
            fails(Call::FstatOfOldFile))
            return -1;
    }
    return next(fd, info);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) noexcept {
    static const auto next = real<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr");
    if (checkFaults::failsNow(checkFaults::Call::Getxattr)) return -1;
    if ((failingCalls & Call::GetxattrOfAccessAcl) == 0 || std::strcmp(name, "system.posix_acl_access") != 0)
        return next(path, name, value, size);
    ++failedCalls;
    // Version 3, then owner rw-, owning group rw- and others r--, each a tag, its bits and an id.
    const unsigned char acl[] = {3, 0, 0, 0, 1, 0, 6, 0, 0xff, 0xff, 0xff, 0xff, 4, 0, 6, 0,
                                 0xff, 0xff, 0xff, 0xff, 0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};
    if (size == 0) return sizeof acl;
    if (size < sizeof acl) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(value, acl, sizeof acl);
    return sizeof acl;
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
    enum class Old { None, Mode0640, NamedUserOnly, OtherGroup, OtherOwner };
    struct Case {
        const char* name;
        Call call;
        int error;
        Old old;
        std::optional<mode_t> written;  // the finished file's mode; none when the commit must fail
        const char* cause = nullptr;    // the failure's cause, where it is no errno value's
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
        // Where the file cannot be given to the old group, the group it has gets nothing; sftp (sshfs)
        // refuses with EACCES, and the kernel refuses a group this user namespace does not map with
        // EINVAL.
        {"fchown, EPERM", Call::Fchown, EPERM, Old::OtherGroup, 0600},
        {"fchown, EACCES", Call::Fchown, EACCES, Old::OtherGroup, 0600},
        {"fchown, EINVAL", Call::Fchown, EINVAL, Old::OtherGroup, 0600},
        // A FUSE driver that implements none of these calls (fusefat), or a disk that shows extended
        // attributes read-only.
        {"fchmod, ENOSYS", Call::Fchmod, ENOSYS, Old::Mode0640, 0600},
        {"fchmod, ENOSYS, new file", Call::Fchmod, ENOSYS, Old::None, 0600},
        {"fchown, ENOSYS", Call::Fchown, ENOSYS, Old::OtherGroup, 0600},
        {"fsetxattr, ENOSYS", Call::Fsetxattr, ENOSYS, Old::NamedUserOnly, 0600},
        {"fsetxattr, EACCES", Call::Fsetxattr, EACCES, Old::NamedUserOnly, 0600},
        {"fremovexattr, ENOSYS", Call::Fremovexattr, ENOSYS, Old::Mode0640, 0640},
        {"fremovexattr, EACCES", Call::Fremovexattr, EACCES, Old::Mode0640, 0640},
        // Root that cannot give the old owner would take the document from them.
        {"fchown of the owner, EPERM", Call::Fchown, EPERM, Old::OtherOwner, std::nullopt},
        {"fchown of the owner, ENOTSUP", Call::Fchown, ENOTSUP, Old::OtherOwner, std::nullopt},
        {"fchown of the owner, ENOSYS", Call::Fchown, ENOSYS, Old::OtherOwner, std::nullopt},
        {"fchown of the owner, EACCES", Call::Fchown, EACCES, Old::OtherOwner, std::nullopt},
        // Root of a user namespace that does not map the old owner is told so, not "Invalid argument".
        {"fchown of the owner, EINVAL", Call::Fchown, EINVAL, Old::OtherOwner, std::nullopt,
         "the file's owner is not mapped in this user namespace, so the document could not be given to "
         "them."},
        // A disk that refuses only the group (bindfs --chgrp-deny): root gives the owner all the same.
        {"fchown of the group alone, EPERM", Call::FchownOfGroup, EPERM, Old::OtherOwner, 0600},
        // A disk that reports the change made and keeps the file this process's: refused. One that
        // keeps it in this process's group: as if the group were refused.
        {"fchown of the owner ignored", Call::Fchown, kIgnored, Old::OtherOwner, std::nullopt,
         "the disk did not keep the file's owner."},
        {"fchown of the group ignored", Call::Fchown, kIgnored, Old::OtherGroup, 0600},
        {"fchown of the group alone ignored", Call::FchownOfGroup, kIgnored, Old::OtherOwner, 0600},
        // The old file deleted behind a FUSE disk that still knows its name: the document is a new file
        // (0666 minus the umask). Any other failure of the look fails it.
        {"fstat of the old file, ENOENT", Call::FstatOfOldFile, ENOENT, Old::Mode0640, 0644},
        {"fstat of the old file, EIO", Call::FstatOfOldFile, EIO, Old::Mode0640, std::nullopt},
        // What an ACL this program cannot read gives the owning group is unknown: it gets nothing.
        {"an access ACL of another version", Call::GetxattrOfAccessAcl, 0, Old::Mode0640, 0600},
    };
    // The mode a new file gets.
    const mode_t oldUmask = ::umask(022);
    const QString shown = QStringLiteral("/where/the/user/chose/report.pdf");
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (naming == StagedFile::Naming::Hidden ? ", hidden" : ", unnamed"));
            // Only root can give a file to another user or to a group it is no member of.
            if ((c.old == Old::OtherGroup || c.old == Old::OtherOwner) && ::geteuid() != 0) continue;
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
                if (c.old == Old::OtherGroup || c.old == Old::OtherOwner) {
                    ASSERT_EQ(::chown(QFile::encodeName(target).constData(),
                                      c.old == Old::OtherOwner ? 65534 : -1, 65534),
                              0);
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
                EXPECT_EQ(error, shown.toStdString() + ": " + (c.cause ? c.cause : std::strerror(c.error)));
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
            if (c.old == Old::OtherGroup || c.old == Old::OtherOwner) {
                EXPECT_EQ(groupOf(target), ::getegid());
            }
            if (c.old == Old::OtherOwner) {
                EXPECT_EQ(ownerOf(target), 65534u);
            }
            EXPECT_EQ(folderEntries(folder.path()), QStringList{"report.pdf"});
        }
    }
    ::umask(oldUmask);
}

// A disk that refuses to take away the ACL that the new content may have got from its folder (sftp
// refuses every change of extended attributes) and then fails the look whether one remains: the look is
// no answer, and the commit fails with its cause instead of guessing that an ACL remains and taking the
// group's bits, as a 0644 document would otherwise become 0604.
TEST(PermissionFaults, ALookForARemainingAclThatFailsFailsTheCommit) {
    const QString shown = QStringLiteral("/where/the/user/chose/report.pdf");
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        SCOPED_TRACE(naming == StagedFile::Naming::Hidden ? "hidden" : "unnamed");
        QTemporaryDir folder;
        const QString target = folder.filePath("report.pdf");
        writeOldFile(target);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        const FileState before = FileState::of(target);
        std::optional<std::string> error;
        {
            StagedFile staged(target, shown, naming);
            staged.device().write("new");
            const FailingCall refusedRemoval(Call::Fremovexattr, EACCES);
            const checkFaults::FailingNthCall failedLook(checkFaults::Call::Fgetxattr, 1, EIO);
            try {
                staged.commit();
            } catch (const FileWriteError& e) {
                error = e.what();
            }
            EXPECT_TRUE(failedLook.failed());
        }
        EXPECT_EQ(error, shown.toStdString() + ": " + std::strerror(EIO));
        EXPECT_EQ(FileState::of(target), before);
        EXPECT_EQ(modeOf(target), 0644u);
        EXPECT_EQ(folderEntries(folder.path()), QStringList{"report.pdf"});
    }
}

namespace {

// Someone the file system may meet, as the kernel sees them: a user, their group and other groups.
struct Party {
    const char* name;
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Takes a party's identity for a scope, and gives this process its own back at the end.
class AsParty {
public:
    explicit AsParty(const Party& party) : egid_(::getegid()), groups_(::getgroups(0, nullptr)) {
        groups_.resize(::getgroups(static_cast<int>(groups_.size()), groups_.data()));
        switched_ = ::setgroups(party.groups.size(), party.groups.data()) == 0 && ::setegid(party.gid) == 0 &&
                    ::seteuid(party.uid) == 0;
    }
    ~AsParty() {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(egid_), 0);
        EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
    }
    AsParty(const AsParty&) = delete;
    AsParty& operator=(const AsParty&) = delete;
    bool switched() const { return switched_; }

private:
    gid_t egid_;
    std::vector<gid_t> groups_;
    bool switched_ = false;
};

// What `party` may do with the file `name` in `folder` (read 4, write 2, execute 1), as the kernel
// judges it under the party's identity.
mode_t accessAs(const Party& party, const QString& folder, const QString& name) {
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(folderFd, 0);
    mode_t access = 0;
    {
        const AsParty as(party);
        EXPECT_TRUE(as.switched()) << "could not take the identity of " << party.name;
        for (const auto& [bit, check] : {std::pair{04, R_OK}, std::pair{02, W_OK}, std::pair{01, X_OK}}) {
            if (::faccessat(folderFd, QFile::encodeName(name).constData(), check, AT_EACCESS) == 0)
                access |= bit;
        }
    }
    ::close(folderFd);
    return access;
}

}  // namespace

// Where the old owner or group cannot be given to the new file, or the ACL it got from its folder's
// default ACL cannot be taken away, the file gets less than planned. Whoever the old owner now counts
// as (a named user, a member of a group, anyone else), and everyone else, may do no more with the new
// file than with the old one, or, for a new file, than with a file the system makes there: the kernel
// judges each under their own identity.
TEST(PermissionFaults, WhereTheOwnerTheGroupOrAnInheritedAclCannotBeGivenNobodyGains) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to other users and take their identity";
    constexpr uid_t kOwner = 4001;
    constexpr gid_t kGroup = 4002, kNamedGroup = 4006;
    const Party parties[] = {
        {"the old owner", kOwner, kOwner, {}},
        {"the old owner, in the file's group", kOwner, kOwner, {kGroup}},
        {"the old owner, in the named group", kOwner, kOwner, {kNamedGroup}},
        {"a member of the file's group", 4003, kGroup, {}},
        {"the named user", 4004, 4004, {}},
        {"a member of the named group", 4005, 4005, {kNamedGroup}},
        {"anyone else", 4007, 4007, {}},
        // Without the ACL a named user counts as a member of the file's group or as anyone else.
        {"the named user, in the file's group", 4004, 4004, {kGroup}},
        {"the named user, in the named group", 4004, 4004, {kNamedGroup}},
    };
    const QString inherited = "u::rwx,u:4004:rwx,g::rwx,g:4006:rwx,m::rwx,o::---";
    struct Case {
        const char* name;
        unsigned calls;
        int error;
        mode_t old;  // 0: no file there
        QString oldAcl;
        QString folderDefault;
        // Written by root, or by a member of the file's group, whom the kernel itself keeps from giving
        // the file away, or by its owner, in the file's group.
        const Party* writer = nullptr;
    };
    const Party* const groupMember = &parties[3];
    const Party* const owner = &parties[1];
    const Case cases[] = {
        {"a member of the group writes it, 0664", Call::NoCall, 0, 0664, {}, {}, groupMember},
        {"a member of the group writes it, 0460", Call::NoCall, 0, 0460, {}, {}, groupMember},
        // Root that cannot give the old owner writes nothing (PermissionFaults above); anyone else
        // keeps the document, with the old owner's access at most.
        {"owner refused, 0664", Call::Fchown, ENOSYS, 0664, {}, {}, groupMember},
        // The owner's own entry gave less than the group's and everyone else's.
        {"owner refused, 0066", Call::Fchown, ENOSYS, 0066, {}, {}, groupMember},
        {"owner refused, 0460", Call::Fchown, EPERM, 0460, {}, {}, groupMember},
        // The group's members had nothing, while everyone else could read.
        {"owner refused, 0604", Call::Fchown, ENOSYS, 0604, {}, {}, groupMember},
        // The entry that names the old owner counts once they are not the owner.
        {"owner refused, named in the ACL", Call::Fchown, ENOSYS, 0440, "u:4001:rw-,m::rw-", {}, groupMember},
        {"owner refused, EACCES", Call::Fchown, EACCES, 0664, {}, {}, groupMember},
        {"owner refused, EINVAL", Call::Fchown, EINVAL, 0460, {}, {}, groupMember},
        // The owner's own file in a shared group, where the group is refused or reported given but not
        // kept (bindfs --chgrp-ignore): the group it stays in gets nothing.
        {"the group refused, EACCES", Call::Fchown, EACCES, 0640, {}, {}, owner},
        {"the group refused, EINVAL", Call::Fchown, EINVAL, 0664, {}, {}, owner},
        {"the group not kept, 0600", Call::Fchown, kIgnored, 0600, {}, {}, owner},
        {"the group not kept, 0604", Call::Fchown, kIgnored, 0604, {}, {}, owner},
        {"the group not kept, named entries",
         Call::Fchown,
         kIgnored,
         0640,
         "u:4004:r--,g:4006:rw-",
         {},
         owner},
        // Root, where the disk refuses or ignores the group alone (bindfs --chgrp-deny, --chgrp-ignore):
        // the old owner is given, the group root's file stays in gets nothing.
        {"the group alone refused", Call::FchownOfGroup, EPERM, 0640, {}, {}},
        {"the group alone refused, 0604", Call::FchownOfGroup, EPERM, 0604, {}, {}},
        {"the group alone not kept", Call::FchownOfGroup, kIgnored, 0664, "u:4004:r--", {}},
        {"owner refused, named entries",
         Call::Fchown,
         ENOSYS,
         0640,
         "u:4004:r--,g:4006:rw-,o::r--",
         {},
         groupMember},
        // The old ACL denied a user or a group what the file's group or everyone else may do.
        {"the old ACL refused, EPERM", Call::Fsetxattr, EPERM, 0664, "u:4004:---", {}},
        {"the old ACL refused, ENOTSUP", Call::Fsetxattr, ENOTSUP, 0664, "u:4004:---", {}},
        {"the old ACL refused, ENOSYS", Call::Fsetxattr, ENOSYS, 0664, "u:4004:---", {}},
        {"the old ACL refused, EACCES", Call::Fsetxattr, EACCES, 0664, "u:4004:---", {}},
        {"the old ACL refused, a denied group", Call::Fsetxattr, ENOSYS, 0664, "g:4006:---", {}},
        {"the old ACL refused, named entries that read",
         Call::Fsetxattr,
         EPERM,
         0666,
         "u:4004:r--,g:4006:r-x,m::rwx",
         {}},
        {"the old ACL refused, no mode either",
         Call::Fsetxattr | Call::Fchmod,
         ENOSYS,
         0664,
         "u:4004:r--,g:4006:---",
         {}},
        {"the mode refused, the ACL given", Call::Fchmod, ENOSYS, 0664, "u:4004:---", {}},
        {"inherited ACL stays, EPERM", Call::Fremovexattr, EPERM, 0640, {}, inherited},
        {"inherited ACL stays, ENOTSUP", Call::Fremovexattr, ENOTSUP, 0640, {}, inherited},
        {"inherited ACL stays, ENOSYS", Call::Fremovexattr, ENOSYS, 0640, {}, inherited},
        {"inherited ACL stays, EACCES", Call::Fremovexattr, EACCES, 0640, {}, inherited},
        {"inherited ACL stays, the old ACL refused", Call::Fremovexattr | Call::Fsetxattr, EPERM, 0640,
         "u:4004:r--", inherited},
        {"inherited ACL stays, the old ACL refused, EACCES", Call::Fremovexattr | Call::Fsetxattr, EACCES,
         0664, "u:4004:---", inherited},
        {"inherited ACL stays, new file", Call::Fremovexattr, EPERM, 0, {}, inherited},
        {"inherited ACL stays, new file, its ACL refused",
         Call::Fremovexattr | Call::Fsetxattr,
         EPERM,
         0,
         {},
         inherited},
        {"inherited ACL stays, new file, its ACL refused, EACCES",
         Call::Fremovexattr | Call::Fsetxattr,
         EACCES,
         0,
         {},
         inherited},
        {"everything refused", Call::Fchown | Call::Fchmod | Call::Fremovexattr | Call::Fsetxattr, EPERM,
         0664, "u:4004:rw-", inherited, groupMember},
        {"everything refused, ENOSYS", Call::Fchown | Call::Fchmod | Call::Fremovexattr | Call::Fsetxattr,
         ENOSYS, 0664, "u:4004:---", inherited, groupMember},
    };
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (naming == StagedFile::Naming::Hidden ? ", hidden" : ", unnamed"));
            QTemporaryDir folder;
            // The parties may look the file up, and the writer replace it; what they may do with it is
            // its own permissions' matter.
            ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), c.writer ? 0777 : 0711), 0);
            const QString target = folder.filePath("report.pdf");
            if (c.old != 0) {
                writeOldFile(target);
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.old), 0);
                ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kOwner, kGroup), 0);
            }
            if ((c.old != 0 && !c.oldAcl.isEmpty() && !setAcl(c.oldAcl, target)) ||
                (!c.folderDefault.isEmpty() && !setAcl(c.folderDefault, folder.path(), true))) {
                std::cout << "skipped " << c.name << ": " << folder.path().toStdString()
                          << " keeps no ACLs\n";
                continue;
            }
            QString before = "report.pdf";
            if (c.old == 0) {
                before = "made by the system";
                const int fd = ::open(QFile::encodeName(folder.filePath(before)).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                ASSERT_GE(fd, 0);
                ::close(fd);
            }
            std::vector<mode_t> had;
            for (const Party& party : parties) had.push_back(accessAs(party, folder.path(), before));

            {
                std::optional<AsParty> writer;
                if (c.writer) {
                    ASSERT_TRUE(writer.emplace(*c.writer).switched());
                }
                StagedFile staged(target, target, naming);
                staged.device().write("new");
                const FailingCall failing(c.calls, c.error);
                EXPECT_NO_THROW(staged.commit());
                if (c.calls != Call::NoCall) {
                    EXPECT_GT(failedCalls, 0) << "no call was refused";
                }
            }

            EXPECT_EQ(FileState::of(target).bytes, "new");
            for (std::size_t i = 0; i < std::size(parties); ++i) {
                const mode_t has = accessAs(parties[i], folder.path(), "report.pdf");
                EXPECT_EQ(has & ~had[i], 0u) << parties[i].name << " had " << had[i] << ", has " << has;
            }
        }
    }
}

class PermissionFaultExportTest : public ExportTest {
protected:
    void SetUp() override { QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2); }
};

// What the user meets when the permissions cannot be given, root cannot give the old owner, or the disk
// reports the owner given but does not keep it: the export's message with the chosen file and the
// cause, and the old document as it was, its owner's and its group's still. Written anyway, another
// user's 0600 document would be root's alone.
TEST_F(PermissionFaultExportTest, AChangeOfModeOrOwnerThatFailsOrIsNotKeptFailsTheExportAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        Call call;
        int error;
        uid_t owner;
        gid_t group;
        mode_t mode;
        const char* cause;  // none: the system's words for the error
    };
    const Case cases[] = {
        {"the mode", Call::Fchmod, EIO, ::geteuid(), ::getegid(), 0640, nullptr},
        {"another user's file, as root", Call::Fchown, ENOSYS, 65534, ::getegid(), 0640, nullptr},
        {"another user's file, the owner not kept", Call::Fchown, kIgnored, 65534, 65534, 0600,
         "the disk did not keep the file's owner."},
        {"another user's file, as root, refused with EACCES", Call::Fchown, EACCES, 65534, ::getegid(), 0640,
         nullptr},
    };
    for (const Operation& op : {pdfOperations()[0], xlsxOperations()[0], docxOperations()[0]}) {
        const QString destination = doc("inventory." + extensionOf(op));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + op.prefix.toStdString());
            if ((c.owner != ::geteuid() || c.group != ::getegid()) && ::geteuid() != 0) continue;
            QFile::remove(destination);
            writeOldFile(destination);
            ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), c.mode), 0);
            ASSERT_EQ(::chown(QFile::encodeName(destination).constData(), c.owner, c.group), 0);
            const FileState before = FileState::of(destination);
            rec->messages.clear();

            {
                const FailingCall failing(c.call, c.error);
                op.run(exporter, destination);
                EXPECT_GT(failedCalls, 0) << "the call was never made";
            }

            EXPECT_EQ(rec->messages.join('\n').toStdString(),
                      (op.prefix + destination + ": " + (c.cause ? c.cause : std::strerror(c.error)))
                          .toStdString());
            EXPECT_EQ(FileState::of(destination), before);
            EXPECT_EQ(modeOf(destination), c.mode);
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
            EXPECT_EQ(info.st_uid, c.owner);
            EXPECT_EQ(info.st_gid, c.group);
            EXPECT_EQ(folderEntries(docs.path()), QStringList{QFileInfo(destination).fileName()});
        }
        QFile::remove(destination);
    }
}
