#pragma once

// Telling what a killed program left behind from what a running one is using. A program that makes a
// file or folder of its own beside the user's (a staged document, a folder of working files) marks it
// as in use with a lock (flock) on an open descriptor of it, which the kernel lets go when the
// descriptor is closed, also when the program is killed. Such an entry that nobody holds is abandoned:
// whoever comes next may clear it. Where a file system takes no locks, nothing can be told, and its
// entries are left alone.
//
// A lock reaches only the programs that see it. On a folder that others may reach through another mount
// or from another machine (a network share, a FUSE mount such as bindfs or sshfs: two mounts of one
// folder keep their locks apart, and the disk behind them sees none of theirs), an entry that looks
// unheld may be a running program's all the same. There nothing is cleared, and what the program makes
// there is named so that no clearing takes it (StagedFile, WorkingFolder): neither one run on the disk
// behind the share, where locks work, nor one of an earlier version. What a killed program left on such
// a disk stays.

namespace InUseMark {

enum class Mark {
    Held,         // this descriptor holds it now
    HeldByOther,  // another holds it: someone clearing it, or a running program
    NoLocks,      // the file system takes no locks
};

// Marks the file or folder open as `fd` as in use, for as long as `fd` or a copy of it stays open.
Mark hold(int fd) noexcept;

// Whether the entry `name` in the folder open as `folderFd` is still the file or folder open as `fd`.
// One made and then held a moment later may have been cleared in between by someone who found it
// unheld: its maker then makes another.
bool stillNamed(int folderFd, const char* name, int fd) noexcept;
// The same, told in `named`, for a caller that must know a look that failed from an answer: 0 or the
// errno value of the look that failed.
int checkStillNamed(int folderFd, const char* name, int fd, bool& named) noexcept;

// Whether a lock taken on the file system that holds `fd` may go unseen by a program that uses the same
// files through another mount or from another machine: FUSE, network and cluster file systems, told by
// the file system's type (or one that cannot be told).
bool mayLocksGoUnseen(int fd) noexcept;

// Clears from the folder open as `folderFd` every entry whose name `matches` accepts, that belongs to
// this user, and that no running program holds: a file is deleted, a folder emptied of its files and
// removed. Whatever cannot be opened, held or deleted is left, and so is everything in a folder whose
// locks may go unseen (mayLocksGoUnseen).
void clearAbandoned(int folderFd, bool (*matches)(const char* name)) noexcept;

}  // namespace InUseMark
