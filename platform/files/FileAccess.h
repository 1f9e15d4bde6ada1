#pragma once

// What this process may do with a file, and what the file's owner, group and mode are, as the disk
// holds them now. Most disks answer both through the kernel. Two kinds of FUSE disk do not:
//
// - One mounted without default_permissions hands every access check to its own program, whose answer
//   need not follow the file's permissions: sftp, and so sshfs, answers yes to every check, and fusefat
//   implements none, which the kernel takes for yes. There what this process may do is worked out here
//   as the kernel works it out on other disks: from the file's owner, group, mode and access ACL, and
//   this process's file-system ids, groups and capabilities.
// - Every FUSE disk lets the kernel answer a look at a file's attributes from what it last heard, for as
//   long as the mount says (a second by default): another client's change of owner or mode within that
//   time is not seen. The look here asks the disk itself. A disk that keeps a cache of its own (sshfs
//   does, unless mounted with dir_cache=no) may still answer from that.

#include "platform/files/FilePermissions.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace FileAccess {

// The bits of an access: read 4, write 2, execute 1.
constexpr mode_t kRead = 04;
constexpr mode_t kWrite = 02;
constexpr mode_t kExecute = 01;

// Ranges of ids a user namespace maps, each as its first id and how many follow it.
using IdRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Whoever asks for access, as the kernel's check of a file's permissions sees them.
struct Asker {
    uid_t uid = 0;                // the file-system user id
    gid_t gid = 0;                // the file-system group id
    std::vector<gid_t> groups{};  // the supplementary groups
    bool overridesAll = false;    // holds CAP_DAC_OVERRIDE: reads and writes any file, runs one with an x bit
    bool readsAll = false;        // holds CAP_DAC_READ_SEARCH: reads any file
    // The users and groups the asker's user namespace maps: a capability counts only for a file whose
    // owner and group are both among them.
    IdRanges users{};
    IdRanges groupIds{};
};

// A file as that check sees it.
struct Subject {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;                               // the permission bits
    std::vector<FilePermissions::AclEntry> acl{};  // its access ACL, in the kernel's order; empty: none
};

// What `asker` may do with `file` (read 4, write 2, execute 1), each bit judged as the kernel judges
// a check of it alone.
mode_t judgedAccess(const Subject& file, const Asker& asker);

// What the check of access sees of the file open as `fd` (O_PATH will do), its attributes read as
// attributesOf reads them. Where its ACL is of a form unknown here, only its owner's bits are kept.
// Returns 0 or the errno value of the failure.
int subjectOf(int fd, Subject& subject);

// This thread's asker. Where /proc cannot tell which ids its user namespace maps, none count as
// mapped, so that no capability counts.
Asker currentAsker();

// Whether the disk that holds the file open as `fd` answers an access check as the kernel would: all
// but a FUSE disk mounted without default_permissions, told from /proc/self/mountinfo (or one whose
// mount cannot be found there, or whose file system cannot be told).
bool answersAccessChecks(int fd);

// The attributes of the file open as `fd` (O_PATH will do): on a FUSE disk asked of the disk, not
// taken from the kernel's copy. Returns 0 or the errno value of the failure.
int attributesOf(int fd, struct stat& info);

// What this process may do with the file open as `fd` (O_PATH will do). Where the disk cannot be
// trusted to answer, also what its owner, group, mode and ACL allow: the disk's refusal counts, its
// consent alone does not. A check that fails for any reason counts as no right.
mode_t accessOf(int fd);

// Whether this process may write the existing file at `path`: 0, EACCES where it may not, or the
// errno value of a check that failed (EROFS for a disk mounted read-only).
int writeRefusal(const QByteArray& path);

}  // namespace FileAccess
