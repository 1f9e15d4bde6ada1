#include "platform/spreadsheet/LibraryRedirection.h"

#include "platform/spreadsheet/LibraryImports.h"
#include "platform/spreadsheet/LibraryMemory.h"
#include "platform/spreadsheet/WorkingFileWatch.h"

#include <cerrno>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>

namespace LibraryRedirection {

Originals originals;

}  // namespace LibraryRedirection

namespace {

using LibraryRedirection::originals;

// A call on a stream failed: kept by the stream's watch when it is a working file's.
void noteFailure(FILE* stream) noexcept {
    const int error = errno;
    if (WorkingFileWatch* watch = WorkingFileWatch::ownerOf(stream)) watch->failOn(stream, error);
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
    WorkingFileWatch* watch = WorkingFileWatch::current();
    if (watch == nullptr) return originals.open(path, flags, mode);
    return watch->open(path, flags, mode);
}

FILE* watchedFdopen(int fd, const char* mode) {
    WorkingFileWatch* watch = WorkingFileWatch::current();
    if (watch == nullptr || !watch->madeHere(fd)) return originals.fdopen(fd, mode);
    return watch->streamOf(fd, mode);
}

int watchedFclose(FILE* stream) {
    WorkingFileWatch* watch = WorkingFileWatch::unfollow(stream);
    const int result = originals.fclose(stream);
    if (watch != nullptr) watch->closed(stream, result);
    return result;
}

// The library deletes each working file as soon as it has its stream; where that delete waits for the
// file's close, the name stays and the call answers that it is busy, as a share that refuses to delete
// an open file answers.
bool deleteDeferred(const char* path) {
    WorkingFileWatch* watch = WorkingFileWatch::current();
    if (watch == nullptr || !watch->deferDelete(path)) return false;
    errno = EBUSY;
    return true;
}

int watchedUnlink(const char* path) {
    return deleteDeferred(path) ? -1 : originals.unlink(path);
}

int watchedRemove(const char* path) {
    return deleteDeferred(path) ? -1 : originals.remove(path);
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
    if (WorkingFileWatch* watch = WorkingFileWatch::ownerOf(stream)) watch->readAfresh(stream);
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
    WorkingFileWatch* watch = WorkingFileWatch::current();
    if (watch != nullptr && watch->handsOver(path)) return watch->documentStream(mode);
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

template <class Function>
void* asAddress(Function* function) {
    return reinterpret_cast<void*>(function);
}

template <class Function>
void** slotOf(Function*& original) {
    return reinterpret_cast<void**>(&original);
}

}  // namespace

// The library is found by one of its functions, and the zip code it packs its files with by the
// function that opens a package, wherever that is defined: in a library of its own (as Debian builds
// it), or in the library itself.
bool LibraryRedirection::redirect() {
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
