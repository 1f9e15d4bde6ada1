#include "platform/spreadsheet/WorkingFolder.h"

#include "platform/files/InUseMark.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr char kNamePrefix[] = ".tq-work-";
constexpr std::size_t kNameLetters = 6;

// ".tq-work-" and six letters or digits, as every version of the program has named its folders.
bool isWorkingFolderName(const char* name) {
    const std::size_t prefix = sizeof kNamePrefix - 1;
    if (std::strncmp(name, kNamePrefix, prefix) != 0 || std::strlen(name) != prefix + kNameLetters)
        return false;
    for (std::size_t i = prefix; i < prefix + kNameLetters; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A new name of that form; where another mount or machine may not see the folder's lock
// (InUseMark::mayLocksGoUnseen), ".tq-shared-work-" and six letters, which no clearing takes.
QByteArray candidateName(bool locksMayGoUnseen) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(locksMayGoUnseen ? ".tq-shared-work-" : kNamePrefix);
    for (std::size_t i = 0; i < kNameLetters; ++i)
        name += kLetters[QRandomGenerator::system()->bounded(static_cast<int>(sizeof kLetters - 1))];
    return name;
}

bool isMemoryBacked(const QByteArray& path) {
    struct statfs info {};
    if (::statfs(path.constData(), &info) != 0) return false;
    return info.f_type == static_cast<decltype(info.f_type)>(TMPFS_MAGIC) ||
           info.f_type == static_cast<decltype(info.f_type)>(RAMFS_MAGIC);
}

// A folder this process may make folders in, with room and a free inode left.
bool takesAFolder(const QByteArray& path) {
    struct stat info {};
    struct statvfs space {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.constData(), W_OK | X_OK) == 0 && ::statvfs(path.constData(), &space) == 0 &&
           space.f_bavail > 0 && (space.f_files == 0 || space.f_favail > 0);
}

// A runtime folder is the user's alone: theirs, and closed to everyone else. One that others may write
// into could have the folder swapped under the library's paths.
bool isPrivateFolderOfThisUser(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// The memory roots the program may make folders in, with room or without: $XDG_RUNTIME_DIR where it is
// the user's alone, and /dev/shm, each where it is memory-backed.
QList<QByteArray> memoryRootsWithOrWithoutRoom() {
    QList<QByteArray> roots;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolderOfThisUser(runtime) && isMemoryBacked(runtime))
        roots << runtime;
    const QByteArray shared("/dev/shm");
    if (isMemoryBacked(shared)) roots << shared;
    return roots;
}

void clearAbandonedUnder(const QByteArray& root) {
    const int rootFd = ::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return;
    InUseMark::clearAbandoned(rootFd, isWorkingFolderName);
    ::close(rootFd);
}

// "/proc/self/fd/N", the name through which a descriptor's file is reached, built on the stack: it is
// needed between making a folder and owning it, where nothing should need memory.
std::array<char, 32> procPathOf(int fd) noexcept {
    std::array<char, 32> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
    return path;
}

// The real path of a folder held open.
QByteArray realPathOf(int fd, const QByteArray& given) {
    char real[PATH_MAX];
    const ssize_t size = ::readlink(procPathOf(fd).data(), real, sizeof real);
    return size > 0 && static_cast<std::size_t>(size) < sizeof real ? QByteArray(real, size) : given;
}

// A descriptor closed when it goes out of scope, unless it is taken.
class HeldFd {
public:
    explicit HeldFd(int fd) noexcept : fd_(fd) {}
    ~HeldFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int get() const noexcept { return fd_; }
    int take() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A new folder given 0700, through the descriptor that holds it (`held`, its /proc name) or else by
// its name in the root. A disk that keeps no modes, or shows the folder as another user's (exFAT
// mounted for someone else, a network disk that maps the user to another), refuses the change; the
// folder serves there all the same where it lets this process make, list and remove files, since each
// working file is its maker's alone (0600) and is deleted as soon as it is made.
bool madeUsable(const char* held, int rootFd, const QByteArray& name) {
    if (::chmod(held, S_IRWXU) == 0 || ::fchmodat(rootFd, name.constData(), S_IRWXU, 0) == 0) return true;
    const int error = errno;
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != ENOSYS) return false;
    if (::faccessat(rootFd, name.constData(), R_OK | W_OK | X_OK, AT_EACCESS) == 0) return true;
    errno = error;
    return false;
}

// A folder just made under a held root, removed again when it goes out of scope unless it is kept or
// left to others: whatever fails before its WorkingFolder owns it, an allocation included, takes it.
class MadeFolder {
public:
    MadeFolder(int rootFd, const char* name) noexcept : rootFd_(rootFd), name_(name) {}
    ~MadeFolder() {
        if (rootFd_ >= 0) ::unlinkat(rootFd_, name_, AT_REMOVEDIR);
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;
    // Owned from now on by its WorkingFolder, or by whoever cleared it first.
    void letGo() noexcept { rootFd_ = -1; }

private:
    int rootFd_;
    const char* name_;
};

[[noreturn]] void refuse(int error) {
    throw SpreadsheetError::ofTheFile("no folder for the workbook's working files could be made.", error);
}

}  // namespace

QStringList WorkingFolder::memoryRoots() {
    QStringList roots;
    for (const QByteArray& root : memoryRootsWithOrWithoutRoom())
        if (takesAFolder(root)) roots << QFile::decodeName(root);
    return roots;
}

std::vector<WorkingFolder::Place> WorkingFolder::places(const QString& documentFolder) {
    std::vector<Place> places;
    for (const QString& root : memoryRoots()) places.push_back({root, true});
    places.push_back({documentFolder, false});
    return places;
}

void WorkingFolder::clearAbandoned(const QString& root) {
    clearAbandonedUnder(QFile::encodeName(root));
}

// Made under the held root, held and locked before anything else may find it; a folder that someone
// clearing abandoned ones took first is theirs to remove, and another is made. The folder is 0700,
// whatever the umask says (under 0277 the library could make nothing in it), where the disk keeps modes
// (madeUsable).
std::unique_ptr<WorkingFolder> WorkingFolder::create(const Place& place) {
    const QByteArray root = QFile::encodeName(place.root);
    HeldFd rootFd(::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0) refuse(errno);
    InUseMark::clearAbandoned(rootFd.get(), isWorkingFolderName);
    // A folder a killed program left in a memory root goes now, whichever root this export uses.
    for (const QByteArray& memory : memoryRootsWithOrWithoutRoom())
        if (memory != root) clearAbandonedUnder(memory);
    const bool locksMayGoUnseen = InUseMark::mayLocksGoUnseen(rootFd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = candidateName(locksMayGoUnseen);
        if (::mkdirat(rootFd.get(), name.constData(), S_IRWXU) != 0) {
            if (errno == EEXIST) continue;
            refuse(errno);
        }
        MadeFolder made(rootFd.get(), name.constData());
        // Under a umask such as 0477 the folder is made without its owner's read or write bit, so it
        // is given 0700 before it is opened for reading, through the descriptor that holds it.
        const HeldFd pathFd(
            ::openat(rootFd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (pathFd.get() < 0 && errno == ENOENT) {  // cleared by someone else already
            made.letGo();
            continue;
        }
        HeldFd folderFd(pathFd.get() < 0 || !madeUsable(procPathOf(pathFd.get()).data(), rootFd.get(), name)
                            ? -1
                            : ::openat(pathFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folderFd.get() < 0) refuse(errno);
        const InUseMark::Mark mark = InUseMark::hold(folderFd.get());
        if (mark == InUseMark::Mark::HeldByOther ||
            (mark == InUseMark::Mark::Held &&
             !InUseMark::stillNamed(rootFd.get(), name.constData(), folderFd.get()))) {
            made.letGo();  // a folder that someone clearing abandoned ones took first is theirs to remove
            continue;
        }
        const QByteArray real = realPathOf(rootFd.get(), root);
        QByteArray path = real.endsWith('/') ? real + name : real + '/' + name;
        std::unique_ptr<WorkingFolder> folder(new WorkingFolder(
            root, std::move(path), name, rootFd.get(), folderFd.get(), place.inMemory, locksMayGoUnseen));
        made.letGo();
        rootFd.take();
        folderFd.take();
        return folder;
    }
    refuse(EEXIST);
}

std::unique_ptr<WorkingFolder> WorkingFolder::create(const QString& documentFolder) {
    const std::vector<Place> tried = places(documentFolder);
    for (std::size_t i = 0; i + 1 < tried.size(); ++i) {
        try {
            return create(tried[i]);
        } catch (const SpreadsheetError&) {
            // the next place
        }
    }
    return create(tried.back());
}

WorkingFolder::~WorkingFolder() {
    remove();
    release();
}

void WorkingFolder::release() noexcept {
    if (folderFd_ >= 0) ::close(std::exchange(folderFd_, -1));
    if (rootFd_ >= 0) ::close(std::exchange(rootFd_, -1));
}

int WorkingFolder::remove() noexcept {
    if (folderFd_ < 0) return 0;
    int firstError = 0;
    const auto note = [&firstError](int error) {
        if (firstError == 0) firstError = error;
    };
    const int listing = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            if (::unlinkat(folderFd_, entry->d_name, 0) != 0) note(errno);
        }
        ::closedir(entries);  // closes the listing's descriptor as well
    } else {
        note(errno);
        if (listing >= 0) ::close(listing);
    }
    // Removed while it is still held, so that nobody clearing abandoned folders takes it meanwhile.
    if (::unlinkat(rootFd_, name_.constData(), AT_REMOVEDIR) != 0) {
        note(errno);
        return firstError;
    }
    release();
    return firstError;
}
