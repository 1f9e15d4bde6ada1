#include "platform/spreadsheet/WorkingFolder.h"

#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr char kNamePattern[] = ".tq-work-XXXXXX";

bool isMemoryBacked(const QByteArray& path) {
    struct statfs info {};
    if (::statfs(path.constData(), &info) != 0) return false;
    return info.f_type == static_cast<decltype(info.f_type)>(TMPFS_MAGIC) ||
           info.f_type == static_cast<decltype(info.f_type)>(RAMFS_MAGIC);
}

// A folder this process may make folders in.
bool isUsableFolder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

QByteArray realPathOf(const QByteArray& path) {
    char real[PATH_MAX];
    return ::realpath(path.constData(), real) != nullptr ? QByteArray(real) : path;
}

}  // namespace

// Makes the folder under `root`; the folder is 0700, whatever the umask says.
std::unique_ptr<WorkingFolder> WorkingFolder::makeUnder(const QByteArray& root, bool inMemory, int& error) {
    error = 0;
    const int rootFd = ::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        error = errno;
        return nullptr;
    }
    QByteArray path = root.endsWith('/') ? root + kNamePattern : root + '/' + kNamePattern;
    if (::mkdtemp(path.data()) == nullptr) {
        error = errno;
        ::close(rootFd);
        return nullptr;
    }
    // mkdtemp asks for 0700 and the umask takes from that: under 0277 the library could make nothing
    // in the folder. It is this process's alone either way.
    if (::chmod(path.constData(), S_IRWXU) != 0) {
        error = errno;
        ::rmdir(path.constData());
        ::close(rootFd);
        return nullptr;
    }
    return std::unique_ptr<WorkingFolder>(new WorkingFolder(root, realPathOf(path), rootFd, inMemory));
}

QStringList WorkingFolder::memoryRoots() {
    QStringList roots;
    // The user's own runtime folder comes first: no other user can see into it. It counts only when it
    // is what it should be, an absolute path to a folder of this user's.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &info) == 0 && info.st_uid == ::geteuid() &&
        isUsableFolder(runtime) && isMemoryBacked(runtime))
        roots << QFile::decodeName(runtime);
    const QByteArray shared("/dev/shm");
    if (isUsableFolder(shared) && isMemoryBacked(shared)) roots << QFile::decodeName(shared);
    return roots;
}

std::unique_ptr<WorkingFolder> WorkingFolder::create(const QString& fallback, const QStringList& roots) {
    int error = 0;
    for (const QString& root : roots) {
        if (auto folder = makeUnder(QFile::encodeName(root), true, error)) return folder;
    }
    auto folder = makeUnder(QFile::encodeName(fallback), false, error);
    if (!folder) {
        throw SpreadsheetError::ofTheFile("no folder for the workbook's working files could be made.", error);
    }
    return folder;
}

std::unique_ptr<WorkingFolder> WorkingFolder::create(const QString& fallback) {
    return create(fallback, memoryRoots());
}

WorkingFolder::~WorkingFolder() {
    closeLeftOpen();
    remove();
    if (rootFd_ >= 0) ::close(rootFd_);
}

void WorkingFolder::closeLeftOpen() const noexcept {
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) return;
    const int own = ::dirfd(descriptors);
    const QByteArray inside = path_ + '/';
    char target[PATH_MAX];
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        const ssize_t size = ::readlinkat(own, entry->d_name, target, sizeof target - 1);
        if (size <= 0) continue;
        if (static_cast<std::size_t>(size) > static_cast<std::size_t>(inside.size()) &&
            std::memcmp(target, inside.constData(), static_cast<std::size_t>(inside.size())) == 0)
            ::close(static_cast<int>(fd));
    }
    ::closedir(descriptors);
}

int WorkingFolder::remove() noexcept {
    if (rootFd_ < 0) return 0;
    const QByteArray name = path_.mid(path_.lastIndexOf('/') + 1);
    int firstError = 0;
    const auto note = [&firstError](int error) {
        if (firstError == 0) firstError = error;
    };
    const int folderFd = ::openat(rootFd_, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) return errno;
    if (DIR* entries = ::fdopendir(folderFd)) {
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            if (::unlinkat(folderFd, entry->d_name, 0) != 0 &&
                !(errno == EISDIR && ::unlinkat(folderFd, entry->d_name, AT_REMOVEDIR) == 0))
                note(errno);
        }
        ::closedir(entries);  // closes folderFd as well
    } else {
        note(errno);
        ::close(folderFd);
    }
    if (::unlinkat(rootFd_, name.constData(), AT_REMOVEDIR) != 0) {
        note(errno);
    } else {
        ::close(std::exchange(rootFd_, -1));
    }
    return firstError;
}
