#pragma once

// What this process may do with a file, and what the file's owner, group and mode are, as the disk
// holds them now. Most disks answer both through the kernel. Two kinds of FUSE disk do not:
//
// - One mounted without default_permissions hands every access check to its own program, and that
//   program's ids are its own: sshfs shows the server's ids as they are, fusefat shows every file as one
//   user's, and neither answers an access check at all, which the kernel takes for yes. What may be done
//   with a file there is asked of the disk by the operation itself: an open for reading or for writing,
//   which sftp answers with the server's own check (its ACLs and the login's ids and groups included),
//   and fusefat with its own. The ids the disk shows decide nothing there.
// - Every FUSE disk lets the kernel answer a look at a file's attributes, and its own check of access
//   on a disk mounted with default_permissions, from what it last heard, for as long as the mount says
//   (a second by default): another client's change of owner or mode within that time is not seen. The
//   look here asks the disk itself, which also gives the kernel's check what the disk says now. A disk
//   that keeps a cache of its own (sshfs does, unless mounted with dir_cache=no) may still answer from
//   that.
//
// Every function returns 0 or the errno value of the call that failed: a check that could not be made
// is no answer.

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

namespace FileAccess {

// The bits of an access: read 4, write 2, execute 1.
constexpr mode_t kRead = 04;
constexpr mode_t kWrite = 02;
constexpr mode_t kExecute = 01;

// The whole of a file of /proc or /sys, whose size shows as 0: read until it ends.
int readSystemFile(const char* path, QByteArray& text);

// What the functions here and in FilePermissions return where a file of /proc that a check needs could
// not be read: which file, and the errno value of its failure, are this thread's systemFileFailure().
constexpr int kSystemFileUnreadable = -100;
struct SystemFileFailure {
    QByteArray path;
    int error = 0;
};
SystemFileFailure systemFileFailure();
// Reads the file as readSystemFile does; where that fails, records the failure and returns
// kSystemFileUnreadable.
int readCheckedSystemFile(const char* path, QByteArray& text);
// The failure of a call that reached a file by its name under /proc/self/fd, as functions taking a path
// alone need it to: where ENOENT means that /proc/self/fd itself is missing, that failure, recorded as
// kSystemFileUnreadable; otherwise `error` as it is.
int procPathError(int error);

// Whether the disk that holds the file open as `fd` answers an access check as the kernel would: all
// but a FUSE disk mounted without default_permissions, told from /proc/self/mountinfo (one whose mount
// cannot be found there is taken for one without it, and so is one whose file system cannot be told).
int answersAccessChecks(int fd, bool& answers);

// The attributes of the file open as `fd` (O_PATH will do): on a FUSE disk (or one that cannot be told)
// asked of the disk, not taken from the kernel's copy, which the answer then brings up to date.
int attributesOf(int fd, struct stat& info);

// What this process may do with the file open as `fd` (O_PATH will do), named `name` in the folder open
// as `folderFd`, read 4, write 2, execute 1, as the kernel answers each check; where the disk does not
// answer access checks, read and write as the disk answers an open of the file by its name for each,
// and never execute, which no open asks.
int accessOf(int fd, int folderFd, const char* name, mode_t& access);

// Whether this process may write the existing file at `path`: 0, EACCES where it may not (also where
// its mode lets nobody write it, which stops root too), or the errno value of a check that failed
// (EROFS for a disk mounted read-only). A file that a FUSE disk still names but no longer has (another
// client deleted it) is no file to refuse: 0.
int writeRefusal(const QByteArray& path);

// Whether the owner and the group of the existing file open as `fd` (O_PATH will do), named `name` in
// the folder open as `folderFd`, whose attributes are `info`, are ids this user namespace does not map:
// such an id shows as the overflow id (/proc/sys/kernel/overflowuid and overflowgid). Where the
// namespace maps every id, or the overflow id is not the one shown, the id is mapped; where the map
// leaves the overflow id out, it is not. Where the map holds it too (a container's map of 0 to 65535),
// the file may be that mapped id's or anyone's, and the disk is asked (see the definition); an answer
// that does not tell takes the id for an unmapped one.
int unmappedIds(int fd, int folderFd, const char* name, const struct stat& info, bool& owner, bool& group);

}  // namespace FileAccess
