#include "platform/spreadsheet/WorkingFileWatch.h"

#include "platform/files/FreshDescriptor.h"
#include "platform/spreadsheet/LibraryRedirection.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using LibraryRedirection::originals;

thread_local WorkingFileWatch* currentWatch = nullptr;

// The streams of working files open on this thread, with the watch each belongs to (which knows each by
// its file's name). No allocation: the redirected calls run inside the library, where nothing may throw.
struct Followed {
    FILE* stream;
    WorkingFileWatch* watch;
};
constexpr std::size_t kMostFollowed = 64;
thread_local std::array<Followed, kMostFollowed> followed{};
thread_local std::size_t followedCount = 0;

bool follow(FILE* stream, WorkingFileWatch* watch) noexcept {
    if (followedCount == kMostFollowed) return false;
    followed[followedCount++] = {stream, watch};
    return true;
}

}  // namespace

// ---- the streams followed ----

WorkingFileWatch* WorkingFileWatch::current() noexcept {
    return currentWatch;
}

WorkingFileWatch* WorkingFileWatch::unfollow(FILE* stream) noexcept {
    for (std::size_t i = 0; i < followedCount; ++i) {
        if (followed[i].stream == stream) {
            WorkingFileWatch* watch = followed[i].watch;
            followed[i] = followed[--followedCount];
            return watch;
        }
    }
    return nullptr;
}

WorkingFileWatch* WorkingFileWatch::ownerOf(FILE* stream) noexcept {
    for (std::size_t i = 0; i < followedCount; ++i) {
        if (followed[i].stream == stream) return followed[i].watch;
    }
    return nullptr;
}

// ---- the watch ----

WorkingFileWatch::WorkingFileWatch(const QByteArray& folder, const QByteArray& document, int documentFd,
                                   Deletes deletes)
    : prefix_(folder + '/'), deletes_(deletes), documentName_(document), documentFd_(documentFd) {
    if (!LibraryRedirection::redirect()) {
        throw SpreadsheetError(
            "the spreadsheet library's use of its working files cannot be followed, so no workbook "
            "it writes could be checked.");
    }
}

WorkingFileWatch::~WorkingFileWatch() {
    closeLeftOpen();
}

WorkingFileWatch::Current::Current(WorkingFileWatch& watch) noexcept
    : previous_(std::exchange(currentWatch, &watch)) {}

WorkingFileWatch::Current::~Current() {
    currentWatch = previous_;
}

namespace {

void keepName(WorkingFileWatch::FileName& kept, const char* name) noexcept {
    const std::size_t length = name == nullptr ? 0 : ::strnlen(name, WorkingFileWatch::kNameBytes - 1);
    if (length > 0) std::memcpy(kept.data(), name, length);
    kept[length] = '\0';
}

}  // namespace

void WorkingFileWatch::fail(int error, const char* name) noexcept {
    if (failure_ != 0) return;
    failure_ = error != 0 ? error : EIO;
    keepName(failedFile_, name);
}

// Kept only where nothing has failed yet: a refusal after a failure cannot have caused it.
void WorkingFileWatch::notReadAfresh(int error, const char* name) noexcept {
    if (freshRefusal_ != 0 || failure_ != 0) return;
    freshRefusal_ = error != 0 ? error : EIO;
    keepName(freshRefusedFile_, name);
}

// The name of `path` in the folder, where it names a file right in it; none elsewhere.
const char* WorkingFileWatch::nameIn(const char* path) const noexcept {
    const auto length = static_cast<std::size_t>(prefix_.size());
    if (path == nullptr || std::strncmp(path, prefix_.constData(), length) != 0 ||
        std::strchr(path + length, '/') != nullptr)
        return nullptr;
    return path + length;
}

int WorkingFileWatch::open(const char* path, int flags, unsigned mode) noexcept {
    const char* name = nameIn(path);
    if (name == nullptr) {
        strayed_ = true;
        errno = EACCES;
        return -1;
    }
    // A name longer than the watch keeps could not be told when it fails, nor deleted late.
    if (::strnlen(name, kNameBytes) == kNameBytes) {
        fail(ENAMETOOLONG, nullptr);
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = originals.open(path, flags, mode);
    if (fd < 0) {
        // A name that is taken is tried again under another; anything else the folder cannot help.
        if (errno != EEXIST) fail(errno, name);
        return -1;
    }
    if (madeCount_ == kMostMade) {
        ::close(fd);
        fail(EMFILE, name);
        errno = EMFILE;
        return -1;
    }
    Made& made = made_[madeCount_++];
    made.fd = fd;
    std::strcpy(made.name.data(), name);
    return fd;
}

bool WorkingFileWatch::madeHere(int fd) const noexcept {
    return std::any_of(made_.begin(), made_.begin() + static_cast<std::ptrdiff_t>(madeCount_),
                       [fd](const Made& made) { return made.fd == fd; });
}

WorkingFileWatch::FileName WorkingFileWatch::forget(int fd) noexcept {
    for (std::size_t i = 0; i < madeCount_; ++i) {
        if (made_[i].fd == fd) {
            const FileName name = made_[i].name;
            made_[i] = made_[--madeCount_];
            return name;
        }
    }
    return {};
}

// The library keeps the descriptor of a file whose stream it could not make, and never uses it again:
// it is closed here.
FILE* WorkingFileWatch::streamOf(int fd, const char* mode) noexcept {
    const FileName name = forget(fd);
    FILE* stream = originals.fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        fail(error, name.data());
        ::close(fd);
        errno = error;
        return nullptr;
    }
    if (openCount_ == kMostOpen || !follow(stream, this)) {
        originals.fclose(stream);
        fail(EMFILE, name.data());
        errno = EMFILE;
        return nullptr;
    }
    open_[openCount_++] = {stream, name, false};
    return stream;
}

WorkingFileWatch::Open* WorkingFileWatch::openOf(FILE* stream) noexcept {
    for (std::size_t i = 0; i < openCount_; ++i) {
        if (open_[i].stream == stream) return &open_[i];
    }
    return nullptr;
}

void WorkingFileWatch::failOn(FILE* stream, int error) noexcept {
    const Open* file = openOf(stream);
    fail(error, file != nullptr ? file->name.data() : nullptr);
}

// errno stays as the close left it.
void WorkingFileWatch::closed(FILE* stream, int result) noexcept {
    const int error = errno;
    Open* file = openOf(stream);
    if (result != 0) fail(error, file != nullptr ? file->name.data() : nullptr);
    if (file != nullptr) {
        if (file->deleteWhenClosed) deleteClosed(file->name.data());
        *file = open_[--openCount_];
    }
    errno = error;
}

bool WorkingFileWatch::deferDelete(const char* path) noexcept {
    const char* name = deletes_ == Deletes::WhenClosed ? nameIn(path) : nullptr;
    if (name == nullptr) return false;
    for (std::size_t i = 0; i < openCount_; ++i) {
        if (std::strcmp(open_[i].name.data(), name) == 0) {
            open_[i].deleteWhenClosed = true;
            return true;
        }
    }
    return false;  // not open: deleted at once
}

// fusefat reads a small file through the descriptor that wrote it as zeros (or fails the read), and
// reads it right through one opened after the writes (FreshDescriptor.h); so on a disk where names are
// kept the stream's descriptor is swapped for a new one of the same file, at the same offset, whenever
// the stream is moved: the library writes a working file whole, then moves to its start to read it.
// The swap closes the open file the writes went through, and these disks report a write they could not
// make at a close (sshfs at the flush, NFS with ENOSPC or EDQUOT), which dup3 would drop: a copy of the
// descriptor is closed first, and its failure kept, as is dup3's own. Where the file cannot be opened
// again (a disk that shows it as another's), or the new descriptor cannot be moved to where the stream
// was, the stream goes on as it was; the refusal is kept, since what the stream then reads wrong may
// fail the workbook, and the refusal is its cause.
void WorkingFileWatch::readAfresh(FILE* stream) noexcept {
    const int fd = ::fileno(stream);
    if (deletes_ != Deletes::WhenClosed || fd < 0) return;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return;
    const Open* file = openOf(stream);
    const char* name = file != nullptr ? file->name.data() : nullptr;
    const int fresh = openAfresh(fd, O_RDWR);
    if (fresh < 0) {
        notReadAfresh(errno, name);
        return;
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || (::close(copy) != 0 && errno != EINTR)) {
        fail(errno, name);
    } else if (::lseek(fresh, at, SEEK_SET) != at) {
        notReadAfresh(errno, name);
    } else if (::dup3(fresh, fd, O_CLOEXEC) < 0) {
        fail(errno, name);
    }
    ::close(fresh);
}

// By its path, as the library would have deleted it. Where that fails, the file stays for the folder's
// removal, which tells.
void WorkingFileWatch::deleteClosed(const char* name) const noexcept {
    char path[PATH_MAX];
    const int length = std::snprintf(path, sizeof path, "%s%s", prefix_.constData(), name);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) ::unlink(path);
}

bool WorkingFileWatch::handsOver(const char* path) const noexcept {
    return documentFd_ >= 0 && path != nullptr && documentName_ == path;
}

FILE* WorkingFileWatch::documentStream(const char* mode) noexcept {
    return document_.open(documentFd_, mode);
}

void WorkingFileWatch::closeLeftOpen() noexcept {
    document_.closeLeftOpen();
    while (madeCount_ > 0) ::close(made_[--madeCount_].fd);
    for (std::size_t i = 0; i < followedCount;) {
        if (followed[i].watch != this) {
            ++i;
            continue;
        }
        FILE* stream = followed[i].stream;
        followed[i] = followed[--followedCount];
        closed(stream, originals.fclose(stream));
    }
}
