#pragma once

// The permissions of a file that replaces another or is made new: read from the old file or from what
// the system gives a new one, and given to the new content in steps that never leave it more open than
// its final permissions. Every function returns 0, the errno value of the call that failed, or one of
// the failures below that no errno value names.

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

#include <sys/types.h>

namespace FilePermissions {

// The new content until it is committed: its owner's alone.
constexpr mode_t kOwnerOnly = 0600;

// The disk reported the old owner given to the new content, but the file shows another.
constexpr int kOwnerNotKept = -1;
// Root of a user namespace that does not map the old owner cannot give the new content to them (the
// kernel answers EINVAL).
constexpr int kOwnerNotMapped = -2;

// The words for kOwnerNotKept and kOwnerNotMapped; none for an errno value, which the system's words
// tell.
const char* notKeptCause(int failure);

// One entry of a POSIX ACL as the kernel gives it: a tag, permission bits and a user or group id.
struct AclEntry {
    quint16 tag;
    quint16 perm;
    quint32 id;
};

// The tags of the entries, as the kernel gives them.
enum AclTag : quint16 {
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20
};

// The access ACL of the file open as `fd` (O_PATH will do), its entries in the kernel's order: none
// where it has none or its file system keeps none; std::nullopt where its value is of a form this code
// does not know, or lacks the entries every ACL has. Returns 0 or the errno value of a failure.
int readAccessAcl(int fd, std::optional<std::vector<AclEntry>>& acl);

// The permissions a finished file is to get.
struct Planned {
    mode_t mode = 0;               // read, write and execute bits
    std::optional<uid_t> owner{};  // the old file's owner, for an overwritten file
    std::optional<gid_t> group{};  // the old file's group, for an overwritten file
    std::vector<AclEntry> acl{};   // an access ACL to give it; empty for the mode alone
    // What this process could do with the old file (read 4, write 2, execute 1): all it may get as the
    // new file's owner where the old owner cannot be kept.
    mode_t writerAccess = 07;
    // Whether the old owner or group is an id this user namespace does not map, shown as the overflow id
    // (FileAccess::unmappedIds): nobody's, so the document is never given to it.
    bool ownerUnmapped = false;
    bool groupUnmapped = false;
};

// Makes the open file its owner's alone, where the file system keeps modes.
int makeOwnerOnly(int fd);
// What the file `name` in the folder held open as `folderFd` is to get once the new content replaces
// it, or, where there is none (also where the name is still known but the file is gone), what the
// system gives a new file there.
int planFor(int folderFd, const QByteArray& name, Planned& planned);
// Gives the open file the planned permissions. Where the old owner or group cannot be given to it (or
// the disk reports the group given but does not show it), an ACL it got from its folder cannot be taken
// away, or the planned ACL cannot be given, it gets less, so that nobody gains. Root alone fails where
// it cannot give the old owner (the errno value of fchown, or kOwnerNotMapped). Where the disk reports
// the owner given but the file then does not show it, it fails for everyone (kOwnerNotKept).
int give(int fd, Planned planned);

}  // namespace FilePermissions
