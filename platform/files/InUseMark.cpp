#include "platform/files/InUseMark.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InUseMark {

namespace {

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

bool stillNamed(int folderFd, const char* name, int fd) noexcept {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           sameEntry(named, open);
}

void clearAbandoned(int folderFd, bool (*matches)(const char* name)) noexcept {
    forEachEntry(folderFd, [folderFd, matches](const char* name) {
        if (matches(name)) clearEntry(folderFd, name);
    });
}

}  // namespace InUseMark
