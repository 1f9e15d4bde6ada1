#include "tests/faults/LibraryFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<bool> watching{false};
std::atomic<int> writes{0};
std::atomic<int> failing{0};
std::atomic<bool> refusingUnnamed{false};
std::atomic<int> refusedUnnamed{0};

// The C library's own function of a name, which this executable's stands in for.
template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// ---- a working file whose writes are counted ----

struct Watched {
    int fd;
};

ssize_t readWatched(void* cookie, char* buffer, size_t size) {
    return ::read(static_cast<Watched*>(cookie)->fd, buffer, size);
}

ssize_t writeWatched(void* cookie, const char* data, size_t size) {
    if (++writes == failing.load()) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = static_cast<Watched*>(cookie)->fd;
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int seekWatched(void* cookie, off64_t* offset, int whence) {
    const off_t at = ::lseek(static_cast<Watched*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int closeWatched(void* cookie) {
    auto* watched = static_cast<Watched*>(cookie);
    const int result = ::close(watched->fd);
    delete watched;
    return result;
}

bool isUnnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE;
}

bool refuse(int flags) {
    if (!refusingUnnamed || !isUnnamed(flags)) return false;
    ++refusedUnnamed;
    errno = EOPNOTSUPP;
    return true;
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || isUnnamed(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// With TQ_REFUSE_UNNAMED_FILES=1 the whole run goes without unnamed files, and must have met the
// refusal at least once, or it did not try what it was run for.
class RefusalForTheRun : public ::testing::Environment {
public:
    void SetUp() override {
        const char* setting = std::getenv("TQ_REFUSE_UNNAMED_FILES");
        wanted_ = setting != nullptr && std::strcmp(setting, "1") == 0;
        if (wanted_) faults::refuseUnnamedFiles(true);
    }
    void TearDown() override {
        if (wanted_ && faults::unnamedFilesRefused() == 0)
            ADD_FAILURE() << "no unnamed file was asked for, so the run did not go without them";
    }

private:
    bool wanted_ = false;
};

[[maybe_unused]] ::testing::Environment* const refusalForTheRun =
    ::testing::AddGlobalTestEnvironment(new RefusalForTheRun);

}  // namespace

namespace faults {

void watchLibraryWrites(int failingWrite) {
    writes = 0;
    failing = failingWrite;
    watching = true;
}

void stopWatchingLibraryWrites() {
    watching = false;
    failing = 0;
}

int libraryWrites() {
    return writes;
}

void refuseUnnamedFiles(bool refuseThem) {
    refusingUnnamed = refuseThem;
    refusedUnnamed = 0;
}

int unnamedFilesRefused() {
    return refusedUnnamed;
}

}  // namespace faults

extern "C" {

FILE* fdopen(int fd, const char* mode) {
    static const auto real = next<FILE* (*)(int, const char*)>("fdopen");
    if (!watching) return real(fd, mode);
    auto* watched = new Watched{fd};
    FILE* stream = ::fopencookie(watched, mode, {readWatched, writeWatched, seekWatched, closeWatched});
    if (stream == nullptr) {
        delete watched;
        return nullptr;
    }
    // Buffered as a file on disk is, so each write is what a write of a real file would be; and its
    // descriptor shown by fileno(), as for a stream of the C library's own.
    ::setvbuf(stream, nullptr, _IOFBF, 4096);
    stream->_fileno = fd;
    return stream;
}

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (refuse(flags)) return -1;
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (refuse(flags)) return -1;
    return real(folder, path, flags, mode);
}

}  // extern "C"
