#include "platform/spreadsheet/WorkingFileWatch.h"

#include "platform/spreadsheet/LibraryImports.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The functions the library's calls reached before they were redirected: the C library's, or whatever
// stands in for them in this process.
struct Originals {
    int (*open)(const char*, int, ...) = nullptr;
    FILE* (*fdopen)(int, const char*) = nullptr;
    int (*fclose)(FILE*) = nullptr;
    int (*fflush)(FILE*) = nullptr;
    int (*fputc)(int, FILE*) = nullptr;
    int (*fputs)(const char*, FILE*) = nullptr;
    std::size_t (*fwrite)(const void*, std::size_t, std::size_t, FILE*) = nullptr;
    void* fprintfChk = nullptr;  // variadic: the library's formatted writes go to vfprintfChk instead
    int (*vfprintfChk)(FILE*, int, const char*, va_list) = nullptr;
    std::size_t (*fread)(void*, std::size_t, std::size_t, FILE*) = nullptr;
    int (*fseek)(FILE*, long, int) = nullptr;
    long (*ftell)(FILE*) = nullptr;
    void (*rewind)(FILE*) = nullptr;
};
Originals originals;

thread_local WorkingFileWatch* current = nullptr;

// The streams of working files open on this thread, with the watch each belongs to. No allocation:
// the redirected calls run inside the library, where nothing may throw.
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

// The watch a stream belongs to, no longer following it; none for a stream that is no working file.
WorkingFileWatch* unfollow(FILE* stream) noexcept {
    for (std::size_t i = 0; i < followedCount; ++i) {
        if (followed[i].stream == stream) {
            WorkingFileWatch* watch = followed[i].watch;
            followed[i] = followed[--followedCount];
            return watch;
        }
    }
    return nullptr;
}

WorkingFileWatch* ownerOf(FILE* stream) noexcept {
    for (std::size_t i = 0; i < followedCount; ++i) {
        if (followed[i].stream == stream) return followed[i].watch;
    }
    return nullptr;
}

// A call on a stream failed: kept by the stream's watch when it is a working file's.
void noteFailure(FILE* stream) noexcept {
    const int error = errno;
    if (WorkingFileWatch* watch = ownerOf(stream)) watch->fail(error);
    errno = error;
}

// ---- the library's calls ----

int watchedOpen(const char* path, int flags, ...) {
    unsigned mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, unsigned);
        va_end(arguments);
    }
    if (current == nullptr) return originals.open(path, flags, mode);
    return current->open(path, flags, mode);
}

FILE* watchedFdopen(int fd, const char* mode) {
    if (current == nullptr || !current->madeHere(fd)) return originals.fdopen(fd, mode);
    return current->streamOf(fd, mode);
}

int watchedFclose(FILE* stream) {
    WorkingFileWatch* watch = unfollow(stream);
    const int result = originals.fclose(stream);
    if (result != 0 && watch != nullptr) watch->fail(errno);
    return result;
}

int watchedFflush(FILE* stream) {
    const int result = originals.fflush(stream);
    if (result == EOF) noteFailure(stream);
    return result;
}

int watchedFputc(int c, FILE* stream) {
    const int result = originals.fputc(c, stream);
    if (result == EOF) noteFailure(stream);
    return result;
}

int watchedFputs(const char* text, FILE* stream) {
    const int result = originals.fputs(text, stream);
    if (result == EOF) noteFailure(stream);
    return result;
}

std::size_t watchedFwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
    const std::size_t result = originals.fwrite(data, size, count, stream);
    if (result < count) noteFailure(stream);
    return result;
}

int watchedFprintfChk(FILE* stream, int flag, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = originals.vfprintfChk(stream, flag, format, arguments);
    va_end(arguments);
    if (result < 0) noteFailure(stream);
    return result;
}

std::size_t watchedFread(void* data, std::size_t size, std::size_t count, FILE* stream) {
    const std::size_t result = originals.fread(data, size, count, stream);
    if (result < count && std::ferror(stream) != 0) noteFailure(stream);
    return result;
}

int watchedFseek(FILE* stream, long offset, int whence) {
    const int result = originals.fseek(stream, offset, whence);
    if (result != 0) noteFailure(stream);
    return result;
}

long watchedFtell(FILE* stream) {
    const long result = originals.ftell(stream);
    if (result < 0) noteFailure(stream);
    return result;
}

// rewind reports nothing and clears the stream's error flag, but a flush or seek that fails on the way
// sets errno.
void watchedRewind(FILE* stream) {
    const int before = errno;
    errno = 0;
    originals.rewind(stream);
    if (errno != 0) {
        noteFailure(stream);
    } else {
        errno = before;
    }
}

template <class Function>
void* asAddress(Function* function) {
    return reinterpret_cast<void*>(function);
}

template <class Function>
void** slotOf(Function*& original) {
    return reinterpret_cast<void**>(&original);
}

// Redirects the library's calls, once for the process. The library is found by one of its functions.
bool redirectLibraryCalls() {
    static std::once_flag once;
    static bool redirected = false;
    std::call_once(once, [] {
        LibraryImports::Redirection redirections[] = {
            {"open", asAddress(watchedOpen), slotOf(originals.open)},
            {"fdopen", asAddress(watchedFdopen), slotOf(originals.fdopen)},
            {"fclose", asAddress(watchedFclose), slotOf(originals.fclose)},
            {"fflush", asAddress(watchedFflush), slotOf(originals.fflush)},
            {"fputc", asAddress(watchedFputc), slotOf(originals.fputc)},
            {"fputs", asAddress(watchedFputs), slotOf(originals.fputs)},
            {"fwrite", asAddress(watchedFwrite), slotOf(originals.fwrite)},
            {"__fprintf_chk", asAddress(watchedFprintfChk), &originals.fprintfChk},
            {"fread", asAddress(watchedFread), slotOf(originals.fread)},
            {"fseek", asAddress(watchedFseek), slotOf(originals.fseek)},
            {"ftell", asAddress(watchedFtell), slotOf(originals.ftell)},
            {"rewind", asAddress(watchedRewind), slotOf(originals.rewind)},
        };
        // The formatted writes arrive with their arguments gathered; the same function that takes
        // them so is the one the whole program's lookup gives.
        originals.vfprintfChk =
            reinterpret_cast<decltype(originals.vfprintfChk)>(::dlsym(RTLD_DEFAULT, "__vfprintf_chk"));
        const void* library = ::dlsym(RTLD_DEFAULT, "workbook_new_opt");
        redirected = originals.vfprintfChk != nullptr && library != nullptr &&
                     LibraryImports::redirect(library, redirections);
    });
    return redirected;
}

}  // namespace

// ---- the watch ----

WorkingFileWatch::WorkingFileWatch(const QByteArray& folder) : prefix_(folder + '/') {
    if (!redirectLibraryCalls()) {
        throw SpreadsheetError(
            "the spreadsheet library's use of its working files cannot be followed, so no workbook "
            "it writes could be checked.");
    }
}

WorkingFileWatch::~WorkingFileWatch() {
    closeLeftOpen();
}

WorkingFileWatch::Current::Current(WorkingFileWatch& watch) noexcept
    : previous_(std::exchange(current, &watch)) {}

WorkingFileWatch::Current::~Current() {
    current = previous_;
}

void WorkingFileWatch::fail(int error) noexcept {
    if (failure_ == 0) failure_ = error != 0 ? error : EIO;
}

bool WorkingFileWatch::holds(const char* path) const noexcept {
    const auto length = static_cast<std::size_t>(prefix_.size());
    return path != nullptr && std::strncmp(path, prefix_.constData(), length) == 0 &&
           std::strchr(path + length, '/') == nullptr;
}

int WorkingFileWatch::open(const char* path, int flags, unsigned mode) noexcept {
    if (!holds(path)) {
        strayed_ = true;
        errno = EACCES;
        return -1;
    }
    const int fd = originals.open(path, flags, mode);
    if (fd < 0) {
        // A name that is taken is tried again under another; anything else the folder cannot help.
        if (errno != EEXIST) fail(errno);
        return -1;
    }
    if (madeCount_ == kMostMade) {
        ::close(fd);
        fail(EMFILE);
        errno = EMFILE;
        return -1;
    }
    made_[madeCount_++] = fd;
    return fd;
}

bool WorkingFileWatch::madeHere(int fd) const noexcept {
    return std::find(made_.begin(), made_.begin() + static_cast<std::ptrdiff_t>(madeCount_), fd) !=
           made_.begin() + static_cast<std::ptrdiff_t>(madeCount_);
}

void WorkingFileWatch::forget(int fd) noexcept {
    for (std::size_t i = 0; i < madeCount_; ++i) {
        if (made_[i] == fd) {
            made_[i] = made_[--madeCount_];
            return;
        }
    }
}

// The library keeps the descriptor of a file whose stream it could not make, and never uses it again:
// it is closed here.
FILE* WorkingFileWatch::streamOf(int fd, const char* mode) noexcept {
    forget(fd);
    FILE* stream = originals.fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        fail(error);
        ::close(fd);
        errno = error;
        return nullptr;
    }
    if (!follow(stream, this)) {
        originals.fclose(stream);
        fail(EMFILE);
        errno = EMFILE;
        return nullptr;
    }
    return stream;
}

void WorkingFileWatch::closeLeftOpen() noexcept {
    while (madeCount_ > 0) ::close(made_[--madeCount_]);
    for (std::size_t i = 0; i < followedCount;) {
        if (followed[i].watch != this) {
            ++i;
            continue;
        }
        FILE* stream = followed[i].stream;
        followed[i] = followed[--followedCount];
        if (originals.fclose(stream) != 0) fail(errno);
    }
}
