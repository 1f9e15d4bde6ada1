#include "platform/files/FilePermissions.h"

#include "platform/files/FileAccess.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FilePermissions {

namespace {

// The mode every program asks for when it makes a file that is no program.
constexpr mode_t kNewFileMode = 0666;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// What file systems that keep no modes, owners or ACLs answer (FAT, exFAT, some network mounts, and
// FUSE drivers that do not implement the call at all: fusefat answers chmod and chown with ENOSYS),
// and what a user who is no member of a group gets for giving a file to it. The document is still
// worth having without the change, as long as nobody gains access by its absence.
bool keepsNoPermissions(int errorNumber) {
    return errorNumber == EPERM || errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP ||
           errorNumber == ENOSYS;
}

// What a disk answers where this process may not give a file to an owner or group, besides those:
// sftp, and so sshfs, answers every refused change with EACCES, and the kernel answers EINVAL for an id
// this user namespace does not map (a group of the user's own that shows as the overflow group).
bool refusesOwnerOrGroup(int errorNumber) {
    return keepsNoPermissions(errorNumber) || errorNumber == EACCES || errorNumber == EINVAL;
}

// An ACL that cannot be given or taken away for those reasons, or because the disk shows extended
// attributes read-only and refuses every change of them (bindfs --xattr-ro answers EACCES).
bool keepsAclAsItIs(int errorNumber) {
    return keepsNoPermissions(errorNumber) || errorNumber == EACCES;
}

// An answer to reading an extended attribute that means the file has none to read.
bool hasNoAttribute(int errorNumber) {
    return errorNumber == ENODATA || errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP ||
           errorNumber == ENOSYS;
}

// The name under which the kernel reaches an open file, for calls that take a path only: there is no
// getxattr for a file named in a held folder.
QByteArray procPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// An extended attribute's value, empty when the file has none or its file system keeps none. Returns
// 0 or the errno value of a failure.
int readAttribute(const QByteArray& path, const char* name, QByteArray& value) {
    for (;;) {
        value.clear();
        const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
        if (size < 0) return hasNoAttribute(errno) ? 0 : FileAccess::procPathError(errno);
        value.resize(size);
        const ssize_t read = ::getxattr(path.constData(), name, value.data(), value.size());
        if (read >= 0) {
            value.resize(read);
            return 0;
        }
        if (errno != ERANGE) return errno;  // ERANGE: it grew in between
    }
}

// The umask, as /proc shows it. umask() reads it only by changing it, and the umask is shared by every
// thread. Where /proc does not show it (a kernel before 4.7), the strictest one serves: a file nobody
// but its owner can use.
int currentUmask(mode_t& umask) {
    QByteArray text;
    umask = 077;
    if (const int error = FileAccess::readCheckedSystemFile("/proc/self/status", text); error != 0)
        return error;
    const qsizetype at = text.indexOf("\nUmask:");
    if (at >= 0) {
        bool ok = false;
        const uint mask = text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8);
        if (ok && mask <= 0777) umask = static_cast<mode_t>(mask);
    }
    return 0;
}

// A POSIX ACL in the form the kernel gives it as an extended attribute: a version, then its entries,
// all little-endian.
using Acl = std::vector<AclEntry>;

constexpr quint32 kAclVersion = 2;

AclEntry* entryOf(Acl& acl, quint16 tag) {
    for (AclEntry& entry : acl) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

mode_t permOf(const Acl& acl, quint16 tag) {
    for (const AclEntry& entry : acl) {
        if (entry.tag == tag) return entry.perm & 07;
    }
    return 0;
}

bool hasEntry(const Acl& acl, quint16 tag) {
    return std::any_of(acl.begin(), acl.end(), [tag](const AclEntry& entry) { return entry.tag == tag; });
}

// Nothing when the value is of a form this code does not know, or lacks the entries every ACL has.
std::optional<Acl> parsedAcl(const QByteArray& value) {
    constexpr qsizetype kHeader = 4, kEntry = 8;
    if (value.size() < kHeader || (value.size() - kHeader) % kEntry != 0) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(value.constData());
    if (qFromLittleEndian<quint32>(bytes) != kAclVersion) return std::nullopt;
    Acl acl;
    for (qsizetype at = kHeader; at < value.size(); at += kEntry) {
        acl.push_back({qFromLittleEndian<quint16>(bytes + at), qFromLittleEndian<quint16>(bytes + at + 2),
                       qFromLittleEndian<quint32>(bytes + at + 4)});
    }
    const bool named = hasEntry(acl, kUser) || hasEntry(acl, kGroup);
    if (!hasEntry(acl, kUserObj) || !hasEntry(acl, kGroupObj) || !hasEntry(acl, kOther) ||
        (named && !hasEntry(acl, kMask))) {
        return std::nullopt;
    }
    return acl;
}

QByteArray encodedAcl(const Acl& acl) {
    QByteArray value(4 + 8 * static_cast<qsizetype>(acl.size()), '\0');
    auto* bytes = reinterpret_cast<uchar*>(value.data());
    qToLittleEndian<quint32>(kAclVersion, bytes);
    for (const AclEntry& entry : acl) {
        bytes += 8;
        qToLittleEndian<quint16>(entry.tag, bytes - 4);
        qToLittleEndian<quint16>(entry.perm, bytes - 2);
        qToLittleEndian<quint32>(entry.id, bytes);
    }
    return value;
}

// The mode an ACL shows: the group's bits are the mask's where there is one.
mode_t modeOf(const Acl& acl) {
    const quint16 group = hasEntry(acl, kMask) ? kMask : kGroupObj;
    return permOf(acl, kUserObj) << 6 | permOf(acl, group) << 3 | permOf(acl, kOther);
}

// The mode for the file while it has none of the ACL's named entries, or where it cannot get them: the
// owner, the owning group and others get what their entries give, but no more than any named entry
// gives (within the mask). A user or group the ACL names counts, without it, as a member of the
// file's group or as anyone else, and which of the two cannot be told for sure here: neither class
// may give them more than their own entry did.
mode_t modeWithoutNamedEntries(const Acl& acl) {
    const mode_t mask = hasEntry(acl, kMask) ? permOf(acl, kMask) : 07;
    mode_t named = 07;
    for (const AclEntry& entry : acl) {
        if (entry.tag == kUser || entry.tag == kGroup) named &= entry.perm & mask;
    }
    return permOf(acl, kUserObj) << 6 | (permOf(acl, kGroupObj) & mask & named) << 3 |
           (permOf(acl, kOther) & named);
}

// What the kernel makes of a folder's default ACL for a file created with `mode`: the owner's, the
// others' and the mask's permissions (the group's without a mask) limited by it.
void limitByCreateMode(Acl& acl, mode_t mode) {
    AclEntry* group = entryOf(acl, kMask);
    if (group == nullptr) group = entryOf(acl, kGroupObj);
    entryOf(acl, kUserObj)->perm &= (mode >> 6) & 07;
    group->perm &= (mode >> 3) & 07;
    entryOf(acl, kOther)->perm &= mode & 07;
}

// Whether the open file has an access ACL. Returns 0 or the errno value of a look that failed, which is
// no answer: guessing that one may remain would take the group's bits for nothing.
int hasAccessAcl(int fd, bool& has) {
    has = ::fgetxattr(fd, kAccessAcl, nullptr, 0) >= 0;
    return has || hasNoAttribute(errno) ? 0 : errno;
}

// The file stays in a group the old one was not in, and that group gets nothing. The old group's
// members now count as anyone else, who therefore get no more than that group had.
void withoutOldGroup(Planned& planned) {
    if (planned.acl.empty()) {
        planned.mode = (planned.mode & 0700) | (planned.mode & (planned.mode >> 3) & 07);
        return;
    }
    const mode_t mask = hasEntry(planned.acl, kMask) ? permOf(planned.acl, kMask) : 07;
    entryOf(planned.acl, kOther)->perm &= permOf(planned.acl, kGroupObj) & mask;
    entryOf(planned.acl, kGroupObj)->perm = 0;
}

// The file stays this process's instead of the old owner's. Its new owner gets no more than it could do
// with the old file. The old owner now counts as a named user where the ACL names them, and otherwise
// perhaps as a member of any of its groups, or as anyone else: each of those entries keeps no more
// than the owner's entry gave them.
void withoutOldOwner(Planned& planned) {
    if (planned.acl.empty()) {
        const mode_t kept = (planned.mode >> 6) & 07;
        planned.mode = planned.writerAccess << 6 | (planned.mode & kept << 3) | (planned.mode & kept);
        return;
    }
    const quint16 kept = permOf(planned.acl, kUserObj);
    entryOf(planned.acl, kUserObj)->perm = planned.writerAccess;
    const auto named = std::find_if(planned.acl.begin(), planned.acl.end(), [&](const AclEntry& entry) {
        return entry.tag == kUser && entry.id == *planned.owner;
    });
    if (named != planned.acl.end()) {
        named->perm &= kept;
        return;
    }
    for (AclEntry& entry : planned.acl) {
        if (entry.tag == kGroupObj || entry.tag == kGroup || entry.tag == kOther) entry.perm &= kept;
    }
}

// Gives the file the old owner, where the system lets this process do that; where it does not, the
// planned permissions shrink so that nobody gains. Root can give the file away, and does that while it
// gives nobody anything: the old owner's entry is not yet what it will be. Where the disk keeps root
// from giving it, the old owner would be left with what root's file gives others, often nothing: root
// writes no document that takes a file from its owner, and the old file stays; where root of a user
// namespace is refused an owner that namespace does not map (EINVAL), or finds the old file's owner
// to be one it does not map (FileAccess::unmappedIds), the message says that. An owner
// the disk reports given but does not show (bindfs --chown-ignore) fails the same way, for anyone: the
// permissions planned for the old owner would go to this process.
int giveOwner(int fd, Planned& planned) {
    if (planned.ownerUnmapped) {
        if (::geteuid() == 0) return kOwnerNotMapped;
        withoutOldOwner(planned);
        return 0;
    }
    if (::fchmod(fd, 0) != 0 && !keepsNoPermissions(errno)) return errno;
    if (::fchown(fd, *planned.owner, -1) == 0) {
        struct stat given {};
        if (::fstat(fd, &given) != 0) return errno;
        return given.st_uid == *planned.owner ? 0 : kOwnerNotKept;
    }
    // Nobody but root may give a file away.
    if (!refusesOwnerOrGroup(errno)) return errno;
    if (::geteuid() == 0) return errno == EINVAL ? kOwnerNotMapped : errno;
    withoutOldOwner(planned);
    return 0;
}

// Gives the file the old group, apart from the owner, so that root too keeps the document where the
// disk refuses only the group (bindfs --chgrp-deny). Where the group is refused, or reported given but
// not shown (bindfs --chgrp-ignore), or is one this user namespace does not map (FileAccess::unmappedIds),
// the file stays in the group it has, which then gets nothing.
int giveGroup(int fd, Planned& planned) {
    if (planned.groupUnmapped) {
        withoutOldGroup(planned);
        return 0;
    }
    if (::fchown(fd, -1, *planned.group) == 0) {
        struct stat given {};
        if (::fstat(fd, &given) != 0) return errno;
        if (given.st_gid == *planned.group) return 0;
    } else if (!refusesOwnerOrGroup(errno)) {
        return errno;
    }
    withoutOldGroup(planned);
    return 0;
}

int giveOwnerAndGroup(int fd, const struct stat& made, Planned& planned) {
    if (planned.owner && (made.st_uid != *planned.owner || planned.ownerUnmapped)) {
        if (const int error = giveOwner(fd, planned); error != 0) return error;
    }
    if (planned.group && (made.st_gid != *planned.group || planned.groupUnmapped))
        return giveGroup(fd, planned);
    return 0;
}

// 0666 minus the umask; in a folder with a default ACL, that ACL limited by 0666, and no umask.
int planForNewFile(int folderFd, Planned& planned) {
    QByteArray value;
    if (const int error = readAttribute(procPath(folderFd), kDefaultAcl, value); error != 0) return error;
    if (value.isEmpty()) {
        mode_t umask = 0;
        if (const int error = currentUmask(umask); error != 0) return error;
        planned = {.mode = kNewFileMode & ~umask};
        return 0;
    }
    std::optional<Acl> acl = parsedAcl(value);
    if (!acl) {
        planned = {.mode = kOwnerOnly};
        return 0;
    }
    limitByCreateMode(*acl, kNewFileMode);
    planned = {.mode = modeOf(*acl), .acl = std::move(*acl)};
    return 0;
}

}  // namespace

int readAccessAcl(int fd, std::optional<std::vector<AclEntry>>& acl) {
    QByteArray value;
    if (const int error = readAttribute(procPath(fd), kAccessAcl, value); error != 0) return error;
    acl = value.isEmpty() ? std::optional<Acl>(Acl()) : parsedAcl(value);
    return 0;
}

const char* notKeptCause(int failure) {
    if (failure == kOwnerNotKept) return "the disk did not keep the file's owner.";
    if (failure == kOwnerNotMapped)
        return "the file's owner is not mapped in this user namespace, so the document could not be given "
               "to them.";
    return nullptr;
}

// A umask or a default ACL of the folder can also leave the owner without read or write (0277, 0477,
// "user::r--"), and a library opens the new content again by name, for writing and, to check what it
// wrote, for reading.
int makeOwnerOnly(int fd) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return errno;
    if ((made.st_mode & 07777) != kOwnerOnly && ::fchmod(fd, kOwnerOnly) != 0 && !keepsNoPermissions(errno))
        return errno;
    return 0;
}

// An overwritten file's permissions and owner are kept, but no set-user-ID, set-group-ID or sticky bit: a
// document is no program. A new file gets what the system would have given it.
int planFor(int folderFd, const QByteArray& name, Planned& planned) {
    const int old = ::openat(folderFd, name.constData(), O_PATH | O_CLOEXEC);
    if (old < 0) return errno == ENOENT ? planForNewFile(folderFd, planned) : errno;
    struct stat info {};
    std::optional<Acl> acl;
    bool answers = true;
    mode_t writerAccess = 07;
    bool ownerUnmapped = false, groupUnmapped = false;
    int error = FileAccess::attributesOf(old, info);
    if (error == 0) error = readAccessAcl(old, acl);
    if (error == 0) error = FileAccess::answersAccessChecks(old, answers);
    if (error == 0)
        error = FileAccess::unmappedIds(old, folderFd, name.constData(), info, ownerUnmapped, groupUnmapped);
    // Where the disk's ids are its own, the owner it shows may be anyone, this process too. Root never
    // keeps a document it cannot give to the old owner, and needs no answer: the disk was asked once
    // already whether the file may be written, and a refused export leaves it asked no more.
    if (error == 0 && ::geteuid() != 0 && (!answers || info.st_uid != ::geteuid()))
        error = FileAccess::accessOf(old, folderFd, name.constData(), writerAccess);
    ::close(old);
    // A FUSE disk may still know the name of a file another of its clients deleted (until its entry
    // times out), and then finds no file behind it: there is none to replace.
    if (error == ENOENT) return planForNewFile(folderFd, planned);
    if (error != 0) return error;
    // There, as the new file's owner, this process gets no more than the disk let it do and the old
    // owner had: no class of the document gains a bit, whoever the disk makes its owner.
    if (!answers) writerAccess &= (info.st_mode >> 6) & 07;
    planned = {.mode = info.st_mode & 0777,
               .owner = info.st_uid,
               .group = info.st_gid,
               .writerAccess = writerAccess,
               .ownerUnmapped = ownerUnmapped,
               .groupUnmapped = groupUnmapped};
    if (acl) {
        planned.acl = std::move(*acl);
    } else {
        planned.mode &= 0700;  // an ACL of a form unknown here: the owner alone is sure
    }
    return 0;
}

// Each step leaves the file no more open than its final permissions: the owner and group first; then
// the ACL that a default ACL of the folder gave the new content goes; then the mode, which, while an
// ACL is still to come, gives the ACL's named users and groups no more than their entries, whichever
// class they fall into meanwhile; the ACL last. Where it cannot be given, that mode stays.
int give(int fd, Planned planned) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return errno;
    if (const int error = giveOwnerAndGroup(fd, made, planned); error != 0) return error;
    bool inheritedAclStays = false;
    if (::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA) {
        if (!keepsAclAsItIs(errno)) return errno;
        if (const int error = hasAccessAcl(fd, inheritedAclStays); error != 0) return error;
    }
    mode_t mode = planned.acl.empty() ? planned.mode : modeWithoutNamedEntries(planned.acl);
    // The group's bits of the mode are the mask of an ACL that stays: they would let its named users
    // and groups in, whom the planned permissions may give less. Until an ACL of our own takes its
    // place, if one can, the group's whole class gets nothing.
    if (inheritedAclStays) mode &= ~mode_t{070};
    if (::fchmod(fd, mode) != 0 && !keepsNoPermissions(errno)) return errno;
    if (planned.acl.empty()) return 0;
    // An ACL given whole takes the place of any that stayed.
    const QByteArray acl = encodedAcl(planned.acl);
    if (::fsetxattr(fd, kAccessAcl, acl.constData(), static_cast<size_t>(acl.size()), 0) != 0 &&
        !keepsAclAsItIs(errno))
        return errno;
    return 0;
}

}  // namespace FilePermissions
