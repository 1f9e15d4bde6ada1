#include "platform/files/InUseMark.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace InUseMark {

namespace {

// File systems whose locks may not reach every program that uses the same files. Where a file system
// is not listed, a lock is taken on the one inode that every mount of it shares (local disks, tmpfs,
// ramfs; and overlayfs, as long as its upper folder is written through that overlay alone, as the kernel
// requires).
// - FUSE (bindfs, sshfs, rclone, s3fs, ntfs-3g, virtiofs, ...): the kernel keeps a lock for the mount
//   it was taken through, unless the file system's program passes it on, which few do; two mounts of
//   one folder, and the folder beneath them, never see each other's.
// - Network file systems: NFS (local_lock=flock, or "nolock", keeps it on the client; otherwise the
//   server holds it as a byte-range lock, which a flock on the server does not meet), SMB and CIFS in
//   both magic numbers, 9P (virtual machines' and WSL's shares), AFS (OpenAFS and the kernel's), Ceph,
//   Coda, NCP, Lustre, GPFS, OrangeFS, BeeGFS, and the shared folders of VirtualBox and Parallels,
//   which the host machine writes into beside the guest.
// - Cluster file systems that may keep locks on one node (OCFS2 and GFS2 mounted "localflocks").
// - eCryptfs, whose files are also reachable, unlocked, on the disk beneath it.
// The types from <linux/magic.h> where it has them; the others as their kernel modules define them.
constexpr unsigned long kLocksMayGoUnseen[] = {
    FUSE_SUPER_MAGIC,      // FUSE, also fuseblk
    NFS_SUPER_MAGIC,       // NFS
    SMB_SUPER_MAGIC,       // SMB
    CIFS_SUPER_MAGIC,      // CIFS
    SMB2_SUPER_MAGIC,      // SMB 2 and later
    V9FS_MAGIC,            // 9P
    AFS_SUPER_MAGIC,       // OpenAFS
    AFS_FS_MAGIC,          // the kernel's AFS
    CEPH_SUPER_MAGIC,      // Ceph
    CODA_SUPER_MAGIC,      // Coda
    NCP_SUPER_MAGIC,       // NCP
    OCFS2_SUPER_MAGIC,     // OCFS2
    ECRYPTFS_SUPER_MAGIC,  // eCryptfs
    0x01161970,            // GFS2
    0x0BD00BD0,            // Lustre
    0x47504653,            // GPFS
    0x20030528,            // OrangeFS
    0x19830326,            // BeeGFS
    0x786F4256,            // vboxsf, VirtualBox's shared folders
    0x7C7C6673,            // prl_fs, Parallels' shared folders
};

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Calls `visit` with the name of each entry of the folder open as `folderFd`, but "." and "..".
template <class Visit>
void forEachEntry(int folderFd, Visit visit) noexcept {
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    }
    ::closedir(entries);
}

// Deletes the files in a folder; a folder within it is left, and with it the folder itself.
void emptyFolder(int folderFd) noexcept {
    forEachEntry(folderFd, [folderFd](const char* name) { ::unlinkat(folderFd, name, 0); });
}

// Clears one entry that the caller's pattern accepted.
void clearEntry(int folderFd, const char* name) noexcept {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
        (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) && hold(fd) == Mark::Held &&
        stillNamed(folderFd, name, fd)) {
        if (S_ISDIR(info.st_mode)) {
            emptyFolder(fd);
            ::unlinkat(folderFd, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, name, 0);
        }
    }
    ::close(fd);
}

}  // namespace

Mark hold(int fd) noexcept {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Mark::HeldByOther : Mark::NoLocks;
    }
    return Mark::Held;
}

bool mayLocksGoUnseen(int fd) noexcept {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;  // nothing known: nothing taken for abandoned
    // f_type is signed on some architectures; its bits are what the kernel gave.
    const auto type = static_cast<unsigned long>(static_cast<unsigned int>(info.f_type));
    for (const unsigned long listed : kLocksMayGoUnseen)
        if (type == listed) return true;
    return false;
}

bool stillNamed(int folderFd, const char* name, int fd) noexcept {
    bool named = false;
    return checkStillNamed(folderFd, name, fd, named) == 0 && named;
}

int checkStillNamed(int folderFd, const char* name, int fd, bool& named) noexcept {
    struct stat entry {};
    struct stat open {};
    named = false;
    if (::fstatat(folderFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (::fstat(fd, &open) != 0) return errno;
    named = sameEntry(entry, open);
    return 0;
}

void clearAbandoned(int folderFd, bool (*matches)(const char* name)) noexcept {
    if (mayLocksGoUnseen(folderFd)) return;
    forEachEntry(folderFd, [folderFd, matches](const char* name) {
        if (matches(name)) clearEntry(folderFd, name);
    });
}

}  // namespace InUseMark
