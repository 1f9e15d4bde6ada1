/*
 * Defines statfs, fstatfs and their 64-bit forms over the C library's, so that they fail with EIO
 * for chosen folders. An UnknownFileSystems object fills the list of folders; each call looks its
 * path, or the name behind its descriptor, up there and otherwise goes on to the real function.
 * The list is one for the whole process: a second object alive at the same time replaces the
 * first's folders, and whichever ends first clears them.
 */
#include "tests/faults/UnknownFileSystems.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// The folders whose file system cannot be told, guarded by the lock; `telling` is false while there
// are none, so that the calls of every other moment take no lock and no memory (they may come from
// code that must not throw, while a test makes allocations fail).
std::atomic<bool> telling{true};
std::mutex unknownLock;
std::vector<std::string> unknown;
bool withinToo = false;

// Call with unknownLock held. The test for a slash keeps whole names apart: with withinToo, /tmp/a
// covers /tmp/a/b but not /tmp/ab.
bool isUnknown(std::string_view path) {
    return std::any_of(unknown.begin(), unknown.end(), [path](const std::string& folder) {
        return path == folder || (withinToo && path.starts_with(folder) && path.size() > folder.size() &&
                                  path[folder.size()] == '/');
    });
}

// Compares the text as given, resolving no link or relative path, so a folder matches only as it
// was spelled in the list.
bool failsFor(std::string_view path) {
    if (telling) return false;
    const std::lock_guard<std::mutex> guard(unknownLock);
    if (!isUnknown(path)) return false;
    errno = EIO;
    return true;
}

bool failsFor(int fd) {
    if (telling) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink writes no terminating null, so its result bounds the name; where it fails, the real
    // call answers.
    const ssize_t size = ::readlink(link, target, sizeof target);
    return size > 0 && failsFor(std::string_view(target, static_cast<std::size_t>(size)));
}

template <class Function>
Function next(const char* name) {
    // RTLD_NEXT looks past this executable, whose own definition would otherwise be found and call
    // itself without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

UnknownFileSystems::UnknownFileSystems(const QStringList& folders, bool andWhatIsInThem) {
    const std::lock_guard<std::mutex> guard(unknownLock);
    unknown.clear();
    for (const QString& folder : folders) unknown.push_back(QFile::encodeName(folder).toStdString());
    withinToo = andWhatIsInThem;
    telling = unknown.empty();
}

UnknownFileSystems::~UnknownFileSystems() {
    telling = true;
    const std::lock_guard<std::mutex> guard(unknownLock);
    unknown.clear();
}

extern "C" {

int statfs(const char* path, struct statfs* info) noexcept {
    static const auto real = next<int (*)(const char*, struct statfs*)>("statfs");
    if (failsFor(path)) return -1;
    return real(path, info);
}

int statfs64(const char* path, struct statfs64* info) noexcept {
    static const auto real = next<int (*)(const char*, struct statfs64*)>("statfs64");
    if (failsFor(path)) return -1;
    return real(path, info);
}

int fstatfs(int fd, struct statfs* info) noexcept {
    static const auto real = next<int (*)(int, struct statfs*)>("fstatfs");
    if (failsFor(fd)) return -1;
    return real(fd, info);
}

int fstatfs64(int fd, struct statfs64* info) noexcept {
    static const auto real = next<int (*)(int, struct statfs64*)>("fstatfs64");
    if (failsFor(fd)) return -1;
    return real(fd, info);
}

}  // extern "C"
