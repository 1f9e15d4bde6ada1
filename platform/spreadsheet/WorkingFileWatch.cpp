#include "platform/spreadsheet/WorkingFileWatch.h"

#include "platform/files/FreshDescriptor.h"
#include "platform/files/InUseMark.h"
#include "platform/spreadsheet/LibraryImports.h"
#include "platform/spreadsheet/LibraryMemory.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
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
    // Variadic, as the library imports one or the other: its formatted writes go to the functions
    // that take the arguments gathered instead.
    void* fprintfChk = nullptr;
    void* fprintf = nullptr;
    int (*vfprintfChk)(FILE*, int, const char*, va_list) = nullptr;
    int (*vfprintf)(FILE*, const char*, va_list) = nullptr;
    std::size_t (*fread)(void*, std::size_t, std::size_t, FILE*) = nullptr;
    std::size_t (*freadChk)(void*, std::size_t, std::size_t, std::size_t, FILE*) = nullptr;
    int (*fseek)(FILE*, long, int) = nullptr;
    long (*ftell)(FILE*) = nullptr;
    void (*rewind)(FILE*) = nullptr;
    // The open of the workbook's file by its name, by the library or the zip code it packs with.
    FILE* (*fopen)(const char*, const char*) = nullptr;
    FILE* (*fopen64)(const char*, const char*) = nullptr;
    FILE* (*zipFopen)(const char*, const char*) = nullptr;
    FILE* (*zipFopen64)(const char*, const char*) = nullptr;
    // The deletes of working files, which may have to wait until the file is closed.
    int (*unlink)(const char*) = nullptr;
    int (*remove)(const char*) = nullptr;
    // The allocations, which the reserve's functions make with the C library's allocator themselves.
    void* libraryMalloc = nullptr;
    void* libraryCalloc = nullptr;
    void* libraryRealloc = nullptr;
    void* zipMalloc = nullptr;
    void* zipCalloc = nullptr;
    void* zipRealloc = nullptr;
};
Originals originals;

thread_local WorkingFileWatch* current = nullptr;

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
    if (WorkingFileWatch* watch = ownerOf(stream)) watch->failOn(stream, error);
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
    if (watch != nullptr) watch->closed(stream, result);
    return result;
}

// The library deletes each working file as soon as it has its stream; where that delete waits for the
// file's close, the name stays and the call answers that it is busy, as a share that refuses to delete
// an open file answers.
int watchedUnlink(const char* path) {
    if (current != nullptr && current->deletesWhenClosed(path)) {
        errno = EBUSY;
        return -1;
    }
    return originals.unlink(path);
}

int watchedRemove(const char* path) {
    if (current != nullptr && current->deletesWhenClosed(path)) {
        errno = EBUSY;
        return -1;
    }
    return originals.remove(path);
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

int watchedFprintf(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = originals.vfprintf(stream, format, arguments);
    va_end(arguments);
    if (result < 0) noteFailure(stream);
    return result;
}

std::size_t watchedFread(void* data, std::size_t size, std::size_t count, FILE* stream) {
    const std::size_t result = originals.fread(data, size, count, stream);
    if (result < count && std::ferror(stream) != 0) noteFailure(stream);
    return result;
}

std::size_t watchedFreadChk(void* data, std::size_t room, std::size_t size, std::size_t count, FILE* stream) {
    const std::size_t result = originals.freadChk(data, room, size, count, stream);
    if (result < count && std::ferror(stream) != 0) noteFailure(stream);
    return result;
}

// A working file's stream moved to read what was written: where its watch keeps names, it reads on
// through a descriptor opened after the writes.
void movedToRead(FILE* stream) noexcept {
    const int error = errno;
    if (const WorkingFileWatch* watch = ownerOf(stream)) watch->readAfresh(::fileno(stream));
    errno = error;
}

int watchedFseek(FILE* stream, long offset, int whence) {
    const int result = originals.fseek(stream, offset, whence);
    if (result != 0) {
        noteFailure(stream);
    } else {
        movedToRead(stream);
    }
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
        movedToRead(stream);
        errno = before;
    }
}

// The workbook's file, opened by its name: the stream of the descriptor handed over, where it is.
FILE* openDocument(const char* path, const char* mode, FILE* (*original)(const char*, const char*)) {
    if (current != nullptr && current->handsOver(path)) return current->documentStream(mode);
    return original(path, mode);
}

FILE* watchedFopen(const char* path, const char* mode) {
    return openDocument(path, mode, originals.fopen);
}

FILE* watchedFopen64(const char* path, const char* mode) {
    return openDocument(path, mode, originals.fopen64);
}

FILE* watchedZipFopen(const char* path, const char* mode) {
    return openDocument(path, mode, originals.zipFopen);
}

FILE* watchedZipFopen64(const char* path, const char* mode) {
    return openDocument(path, mode, originals.zipFopen64);
}

// ---- the stream of the workbook's file ----
// Its writes, reads, seeks and close go straight to the descriptor handed over, and the first that
// fails is kept with its own errno value, whichever code calls it and whatever errno holds later.

// Writes all of `size` bytes at `at`; false with errno set when the disk refuses.
bool writeAt(int fd, const char* data, std::size_t size, long long at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite64(fd, data + done, size - done, static_cast<off64_t>(at + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Writes a change of bytes already written. Where a driver misplaces a write that goes back
// (FreshDescriptor.h), it goes through a descriptor opened for it alone, and through the stream's own
// where none can be opened: what lands wrong there shows in the read-back. False with errno set when
// the disk refuses, in the write or in the close that completes it.
bool writeChange(const WorkingFileWatch::Document& document, const char* data, std::size_t size,
                 long long at) {
    const int fresh = document.changesAfresh ? openAfresh(document.fd, O_WRONLY) : -1;
    if (fresh < 0) return writeAt(document.fd, data, size, at);
    const bool written = writeAt(fresh, data, size, at);
    const int error = errno;
    const int closed = ::close(fresh);
    if (!written) {
        errno = error;
        return false;
    }
    return closed == 0 || errno == EINTR;
}

// Writes the changes held back, in the order they were made; false with errno set when the disk refuses.
bool writeHeldChanges(WorkingFileWatch::Document& document) {
    for (std::size_t i = 0; i < document.changeCount; ++i) {
        const WorkingFileWatch::Document::HeldChange& change = document.changes[i];
        if (!writeChange(document, document.held.data() + change.offset, change.size, change.at))
            return false;
    }
    document.changeCount = 0;
    document.heldBytes = 0;
    return true;
}

// Holds back a change of bytes already written; false when there is no room left to hold it.
bool holdChange(WorkingFileWatch::Document& document, const char* data, std::size_t size) {
    if (document.changeCount == document.changes.size() || size > document.held.size() - document.heldBytes)
        return false;
    std::memcpy(document.held.data() + document.heldBytes, data, size);
    document.changes[document.changeCount++] = {document.position, static_cast<unsigned>(document.heldBytes),
                                                static_cast<unsigned>(size)};
    document.heldBytes += size;
    return true;
}

ssize_t documentRead(void* cookie, char* data, std::size_t size) {
    auto* document = static_cast<WorkingFileWatch::Document*>(cookie);
    if (!writeHeldChanges(*document)) {
        document->watch->failDocument(errno);
        return -1;
    }
    ssize_t result = 0;
    do {
        result = ::pread64(document->fd, data, size, static_cast<off64_t>(document->position));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        document->watch->failDocument(errno);
        return -1;
    }
    document->position += result;
    return result;
}

ssize_t documentWrite(void* cookie, const char* data, std::size_t size) {
    auto* document = static_cast<WorkingFileWatch::Document*>(cookie);
    // The part of the write that changes what is written already is held back, and the rest extends
    // the file.
    const std::size_t within =
        document->position >= document->end
            ? 0
            : std::min<std::size_t>(size, static_cast<std::size_t>(document->end - document->position));
    bool written = true;
    if (within > 0 && !holdChange(*document, data, within)) {
        // No room to hold it: the changes held go first, or one of them written later would undo this
        // one where both change the same bytes.
        written = writeHeldChanges(*document) && writeChange(*document, data, within, document->position);
    }
    if (written && within < size)
        written = writeAt(document->fd, data + within, size - within, document->position + within);
    // A failure answers 0, as the C library's contract for this function asks: it keeps the answer in an
    // unsigned count, so -1 would have it take the write for more than it was given and copy on from
    // beyond the end of the caller's bytes.
    if (!written) {
        const int error = errno;
        document->watch->failDocument(error);
        errno = error;
        return 0;
    }
    document->position += static_cast<long long>(size);
    document->end = std::max(document->end, document->position);
    return static_cast<ssize_t>(size);
}

int documentSeek(void* cookie, off64_t* offset, int whence) {
    auto* document = static_cast<WorkingFileWatch::Document*>(cookie);
    long long base = 0;
    if (whence == SEEK_CUR) base = document->position;
    if (whence == SEEK_END) base = document->end;
    const long long at = base + *offset;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || at < 0) {
        document->watch->failDocument(EINVAL);
        errno = EINVAL;
        return -1;
    }
    document->position = at;
    *offset = at;
    return 0;
}

int documentClose(void* cookie) {
    auto* document = static_cast<WorkingFileWatch::Document*>(cookie);
    const bool completed = writeHeldChanges(*document);
    const int completion = errno;
    const int result = ::close(std::exchange(document->fd, -1));
    const int error = errno;
    // The stream is gone whatever happened. A held change that could not be written is the failure to
    // tell; after it, a failed close (but EINTR: the descriptor is closed all the same, and what was
    // written is the kernel's).
    document->watch->documentClosed();
    const int failure = !completed ? completion : (result != 0 && error != EINTR ? error : 0);
    if (failure == 0) return 0;
    document->watch->failDocument(failure);
    errno = failure;
    return EOF;
}

template <class Function>
void* asAddress(Function* function) {
    return reinterpret_cast<void*>(function);
}

template <class Function>
void** slotOf(Function*& original) {
    return reinterpret_cast<void**>(&original);
}

// Redirects the library's calls, once for the process. The library is found by one of its functions,
// and the zip code it packs its files with by the function that opens a package, wherever that is
// defined: in a library of its own (as Debian builds it), or in the library itself.
bool redirectLibraryCalls() {
    static std::once_flag once;
    static bool redirected = false;
    std::call_once(once, [] {
        LibraryImports::Redirection redirections[] = {
            // The calls that make and close working files: without them, a file could be made where
            // the watch does not see it, or stay open.
            {"open", asAddress(watchedOpen), slotOf(originals.open)},
            {"fdopen", asAddress(watchedFdopen), slotOf(originals.fdopen)},
            {"fclose", asAddress(watchedFclose), slotOf(originals.fclose)},
            // Every other, under whichever name this build of the library imports it.
            {"fflush", asAddress(watchedFflush), slotOf(originals.fflush), false},
            {"fputc", asAddress(watchedFputc), slotOf(originals.fputc), false},
            {"fputs", asAddress(watchedFputs), slotOf(originals.fputs), false},
            {"fwrite", asAddress(watchedFwrite), slotOf(originals.fwrite), false},
            {"__fprintf_chk", asAddress(watchedFprintfChk), &originals.fprintfChk, false},
            {"fprintf", asAddress(watchedFprintf), &originals.fprintf, false},
            {"fread", asAddress(watchedFread), slotOf(originals.fread), false},
            {"__fread_chk", asAddress(watchedFreadChk), slotOf(originals.freadChk), false},
            {"fseek", asAddress(watchedFseek), slotOf(originals.fseek), false},
            {"ftell", asAddress(watchedFtell), slotOf(originals.ftell), false},
            {"rewind", asAddress(watchedRewind), slotOf(originals.rewind), false},
            {"fopen", asAddress(watchedFopen), slotOf(originals.fopen), false},
            {"fopen64", asAddress(watchedFopen64), slotOf(originals.fopen64), false},
            {"unlink", asAddress(watchedUnlink), slotOf(originals.unlink), false},
            {"remove", asAddress(watchedRemove), slotOf(originals.remove), false},
            // Its memory, which a reserve stands behind (LibraryMemory.h).
            {"malloc", asAddress(LibraryMemory::allocate), &originals.libraryMalloc, false},
            {"calloc", asAddress(LibraryMemory::allocateZeroed), &originals.libraryCalloc, false},
            {"realloc", asAddress(LibraryMemory::reallocate), &originals.libraryRealloc, false},
        };
        // The formatted writes arrive with their arguments gathered; the same functions that take
        // them so are the ones the whole program's lookup gives.
        originals.vfprintfChk =
            reinterpret_cast<decltype(originals.vfprintfChk)>(::dlsym(RTLD_DEFAULT, "__vfprintf_chk"));
        originals.vfprintf =
            reinterpret_cast<decltype(originals.vfprintf)>(::dlsym(RTLD_DEFAULT, "vfprintf"));
        const void* library = ::dlsym(RTLD_DEFAULT, "workbook_new_opt");
        redirected = originals.vfprintfChk != nullptr && originals.vfprintf != nullptr &&
                     library != nullptr && LibraryImports::redirect(library, redirections);
        // The zip code opens the workbook's file; where it is a library of its own, its open is
        // followed too. Where it opens the file some other way, the library opens it by its name.
        const void* zip = ::dlsym(RTLD_DEFAULT, "zipOpen");
        Dl_info libraryInfo{};
        Dl_info zipInfo{};
        if (redirected && zip != nullptr && ::dladdr(library, &libraryInfo) != 0 &&
            ::dladdr(zip, &zipInfo) != 0 && libraryInfo.dli_fbase != zipInfo.dli_fbase) {
            LibraryImports::Redirection zipRedirections[] = {
                {"fopen", asAddress(watchedZipFopen), slotOf(originals.zipFopen), false},
                {"fopen64", asAddress(watchedZipFopen64), slotOf(originals.zipFopen64), false},
                {"malloc", asAddress(LibraryMemory::allocate), &originals.zipMalloc, false},
                {"calloc", asAddress(LibraryMemory::allocateZeroed), &originals.zipCalloc, false},
                {"realloc", asAddress(LibraryMemory::reallocate), &originals.zipRealloc, false},
            };
            LibraryImports::redirect(zip, zipRedirections);
        }
    });
    return redirected;
}

}  // namespace

// ---- the watch ----

WorkingFileWatch::WorkingFileWatch(const QByteArray& folder, const QByteArray& document, int documentFd,
                                   Deletes deletes)
    : prefix_(folder + '/'), deletes_(deletes), document_(document), documentFd_(documentFd) {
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

void WorkingFileWatch::fail(int error, const char* name) noexcept {
    if (failure_ != 0) return;
    failure_ = error != 0 ? error : EIO;
    const std::size_t length = name == nullptr ? 0 : ::strnlen(name, kNameBytes - 1);
    if (length > 0) std::memcpy(failedFile_.data(), name, length);
    failedFile_[length] = '\0';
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

bool WorkingFileWatch::deletesWhenClosed(const char* path) noexcept {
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
// Where the file cannot be opened again (a disk that shows it as another's), the stream goes on as it
// was; what it reads wrong shows in the read-back of the workbook.
void WorkingFileWatch::readAfresh(int fd) const noexcept {
    if (deletes_ != Deletes::WhenClosed || fd < 0) return;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return;
    const int fresh = openAfresh(fd, O_RDWR);
    if (fresh < 0) return;
    if (::lseek(fresh, at, SEEK_SET) == at) ::dup3(fresh, fd, O_CLOEXEC);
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
    return documentFd_ >= 0 && path != nullptr && document_ == path;
}

void WorkingFileWatch::failDocument(int error) noexcept {
    if (documentFailure_ == 0) documentFailure_ = error != 0 ? error : EIO;
}

void WorkingFileWatch::documentClosed() noexcept {
    documentStream_ = nullptr;
}

// The library makes its file afresh ("wb"); it has nothing else to ask of it. The stream writes through
// a copy of the descriptor, which its close closes, and starts at the beginning of the emptied file.
FILE* WorkingFileWatch::documentStream(const char* mode) noexcept {
    int error = 0;
    if (mode == nullptr || mode[0] != 'w') {
        error = EINVAL;
    } else if (documentStream_ != nullptr) {
        error = EBUSY;  // the library opens its file once
    } else if (::ftruncate(documentFd_, 0) != 0) {
        error = errno;
    } else if ((documentCookie_.fd = ::fcntl(documentFd_, F_DUPFD_CLOEXEC, 0)) < 0) {
        error = errno;
    } else {
        documentCookie_.position = 0;
        documentCookie_.end = 0;
        documentCookie_.changeCount = 0;
        documentCookie_.heldBytes = 0;
        documentCookie_.changesAfresh = InUseMark::mayLocksGoUnseen(documentFd_);
        const cookie_io_functions_t calls{documentRead, documentWrite, documentSeek, documentClose};
        documentStream_ = ::fopencookie(&documentCookie_, mode, calls);
        if (documentStream_ == nullptr) error = errno != 0 ? errno : ENOMEM;
    }
    if (error != 0) {
        if (documentCookie_.fd >= 0) ::close(std::exchange(documentCookie_.fd, -1));
        failDocument(error);
        errno = error;
        return nullptr;
    }
    return documentStream_;
}

void WorkingFileWatch::closeLeftOpen() noexcept {
    // The zip code leaves its package open where writing it fails part way.
    if (documentStream_ != nullptr) std::fclose(documentStream_);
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
