#include "platform/files/FileAccess.h"

#include <QByteArrayList>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace FileAccess {

namespace {

using FilePermissions::AclEntry;
using Entries = std::vector<AclEntry>;

bool inGroup(const Asker& asker, quint32 group) {
    return group == asker.gid || std::find(asker.groups.begin(), asker.groups.end(),
                                           static_cast<gid_t>(group)) != asker.groups.end();
}

bool grants(quint16 perm, mode_t want) {
    return (perm & want) == want;
}

// What a named entry or a group's entry grants within the mask that follows it, if one does.
bool grantsWithinMask(Entries::const_iterator entry, Entries::const_iterator end, mode_t want) {
    for (auto mask = entry + 1; mask != end; ++mask) {
        if (mask->tag == FilePermissions::kMask) return grants(entry->perm & mask->perm, want);
    }
    return grants(entry->perm, want);
}

// The kernel's reading of an ACL, entry by entry in its order. Anyone in a group an entry names, or in
// the file's group, gets what one such entry grants, and nothing from the entry for everyone else.
bool aclGrants(const Subject& file, const Asker& asker, mode_t want) {
    bool inAGroupOfIt = false;
    for (auto entry = file.acl.begin(); entry != file.acl.end(); ++entry) {
        switch (entry->tag) {
            case FilePermissions::kUserObj:
                if (asker.uid == file.owner) return grants(entry->perm, want);
                break;
            case FilePermissions::kUser:
                if (asker.uid == entry->id) return grantsWithinMask(entry, file.acl.end(), want);
                break;
            case FilePermissions::kGroupObj:
            case FilePermissions::kGroup: {
                const quint32 group = entry->tag == FilePermissions::kGroup ? entry->id : file.group;
                if (!inGroup(asker, group)) break;
                inAGroupOfIt = true;
                if (grants(entry->perm, want)) return grantsWithinMask(entry, file.acl.end(), want);
                break;
            }
            case FilePermissions::kMask:
                break;
            case FilePermissions::kOther:
                return !inAGroupOfIt && grants(entry->perm, want);
            default:
                return false;  // the kernel refuses an entry it does not know
        }
    }
    return false;
}

// What the file's permissions grant, as the kernel reads them: the owner gets the owner's bits, ACL or
// not; an ACL is read only while the group's bits (its mask) grant something; else the file's group
// gets the group's bits and anyone else the others'.
bool permissionsGrant(const Subject& file, const Asker& asker, mode_t want) {
    if (asker.uid == file.owner) return grants((file.mode >> 6) & 07, want);
    if (!file.acl.empty() && (file.mode & 070) != 0) return aclGrants(file, asker, want);
    return grants(inGroup(asker, file.group) ? (file.mode >> 3) & 07 : file.mode & 07, want);
}

bool mapped(const IdRanges& ranges, std::uint64_t id) {
    return std::any_of(ranges.begin(), ranges.end(), [id](const auto& range) {
        return id >= range.first && id - range.first < range.second;
    });
}

// A capability overrides the permissions of a file only where the asker's user namespace maps both its
// owner and its group. Reading and writing are always overridden; running only a file with an x bit.
bool capabilityGrants(const Subject& file, const Asker& asker, mode_t want) {
    if (!mapped(asker.users, file.owner) || !mapped(asker.groupIds, file.group)) return false;
    if (want == kRead && asker.readsAll) return true;
    return asker.overridesAll && (want != kExecute || (file.mode & 0111) != 0);
}

// A user namespace's map as /proc shows it: a line for each range, "<its first id> <the id it stands
// for outside> <how many>".
IdRanges idRangesOf(const char* path) {
    QFile file(QString::fromLatin1(path));
    // Read whole: the file shows a size of 0, so QFile takes it for ended before it starts.
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    IdRanges ranges;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        bool first = false, count = false;
        if (fields.size() != 3) continue;
        ranges.emplace_back(fields[0].toULongLong(&first), fields[2].toULongLong(&count));
        if (!first || !count) ranges.pop_back();
    }
    return ranges;
}

// The effective capabilities of this thread, as the kernel's first 32 bits of them.
quint32 effectiveCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capget, &header, data) == 0 ? data[0].effective : 0;
}

// Whether the file system of `fd` is FUSE; where that cannot be told, it may be.
bool mayBeFuse(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;
    return static_cast<unsigned int>(info.f_type) == FUSE_SUPER_MAGIC;
}

// Whether the FUSE file system numbered `device` was mounted with default_permissions, which makes the
// kernel check access itself. The FUSE module shows it among the file system's own options, after the
// " - " that ends a line's mount options in /proc/self/mountinfo. The option belongs to the file system,
// not to one mount of it, and the device number names the file system: every line with that number
// (a folder of it mounted again elsewhere) shows the same, so the first answers. A file system that
// cannot be found there is taken for one without it.
bool mountChecksPermissions(dev_t device) {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray number = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray& line : text.split('\n')) {
        const QByteArrayList fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != number) continue;
        const qsizetype end = fields.indexOf("-");
        if (end < 0 || end + 3 >= fields.size()) return false;
        return fields[end + 3].split(',').contains("default_permissions");
    }
    return false;
}

QByteArray procPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

}  // namespace

mode_t judgedAccess(const Subject& file, const Asker& asker) {
    mode_t access = 0;
    for (const mode_t want : {kRead, kWrite, kExecute}) {
        if (permissionsGrant(file, asker, want) || capabilityGrants(file, asker, want)) access |= want;
    }
    return access;
}

int subjectOf(int fd, Subject& subject) {
    struct stat info {};
    if (const int error = attributesOf(fd, info); error != 0) return error;
    std::optional<Entries> acl;
    if (const int error = FilePermissions::readAccessAcl(fd, acl); error != 0) return error;
    subject = {.owner = info.st_uid, .group = info.st_gid, .mode = info.st_mode & 07777};
    if (acl) {
        subject.acl = std::move(*acl);
    } else {
        subject.mode &= 0700;
    }
    return 0;
}

Asker currentAsker() {
    Asker asker;
    // An id that cannot be taken leaves the current one, and says which it is.
    asker.uid = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    asker.gid = static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
    asker.groups.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(asker.groups.size()), asker.groups.data());
    asker.groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    const quint32 capabilities = effectiveCapabilities();
    asker.overridesAll = (capabilities & (1u << CAP_DAC_OVERRIDE)) != 0;
    asker.readsAll = (capabilities & (1u << CAP_DAC_READ_SEARCH)) != 0;
    asker.users = idRangesOf("/proc/self/uid_map");
    asker.groupIds = idRangesOf("/proc/self/gid_map");
    return asker;
}

bool answersAccessChecks(int fd) {
    if (!mayBeFuse(fd)) return true;
    struct stat info {};
    return ::fstat(fd, &info) == 0 && mountChecksPermissions(info.st_dev);
}

int attributesOf(int fd, struct stat& info) {
    if (!mayBeFuse(fd)) return ::fstat(fd, &info) == 0 ? 0 : errno;
    struct statx asked {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &asked) != 0) return errno;
    info = {};
    info.st_dev = makedev(asked.stx_dev_major, asked.stx_dev_minor);
    info.st_ino = asked.stx_ino;
    info.st_mode = asked.stx_mode;
    info.st_nlink = asked.stx_nlink;
    info.st_uid = asked.stx_uid;
    info.st_gid = asked.stx_gid;
    info.st_size = static_cast<off_t>(asked.stx_size);
    return 0;
}

mode_t accessOf(int fd) {
    const QByteArray path = procPath(fd);
    mode_t access = 0;
    for (const auto& [bit, check] :
         {std::pair{kRead, R_OK}, std::pair{kWrite, W_OK}, std::pair{kExecute, X_OK}}) {
        if (::faccessat(AT_FDCWD, path.constData(), check, AT_EACCESS) == 0) access |= bit;
    }
    if (access == 0 || answersAccessChecks(fd)) return access;
    Subject subject;
    return subjectOf(fd, subject) == 0 ? access & judgedAccess(subject, currentAsker()) : 0;
}

int writeRefusal(const QByteArray& path) {
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) return errno;
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno;
    int refusal = 0;
    if (!answersAccessChecks(fd)) {
        Subject subject;
        refusal = subjectOf(fd, subject);
        if (refusal == 0 && (judgedAccess(subject, currentAsker()) & kWrite) == 0) refusal = EACCES;
        // A FUSE disk may still know the name of a file another of its clients deleted: there is no
        // file to refuse, and the document is made new.
        if (refusal == ENOENT) refusal = 0;
    }
    ::close(fd);
    return refusal;
}

}  // namespace FileAccess
