#include "tests/faults/LibraryFaults.h"
#include "tests/faults/CheckFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
// Declared by the C library's headers only for fortified builds, which this one is not; the
// spreadsheet library is one, and calls it for every fprintf.
int __fprintf_chk(FILE* stream, int flag, const char* format, ...);
int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list arguments);
}

namespace faults {

std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX] = {};
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace faults

namespace {

using faults::Event;

constexpr std::size_t kEvents = static_cast<std::size_t>(Event::Delete) + 1;

// A working file's stream of the test's own. `number` is its place among the files made since watching
// began, -1 once a new watch has begun.
struct Watched {
    int fd;
    int number;
};

// What the watch has seen. The counts are read by the stream functions of every thread, so they are
// atomic; what is kept per event and per file is guarded by `lock`.
std::atomic<bool> watching{false};
std::array<std::atomic<int>, kEvents> counts{};
std::atomic<int> armedEvent{0};
std::atomic<int> armedNumber{0};

std::mutex lock;
std::vector<std::pair<FILE*, Watched*>> streams;  // the test's streams that are open
std::array<std::vector<int>, kEvents> eventFiles;
std::vector<std::string> fileContents;
std::vector<std::string> filePaths;

std::vector<std::string> refusedFolders;  // guarded by `lock`

thread_local int allocationToFail = 0;
thread_local int allocationsMade = 0;

// Whether an address lies in this executable, the program's own code, as opposed to a library's: Qt
// ends the process when memory runs out in much of its own code, and so does the system.
int noteExecutable(dl_phdr_info* info, std::size_t, void* data) {
    auto* range = static_cast<std::pair<std::uintptr_t, std::uintptr_t>*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
        range->first = info->dlpi_addr + header.p_vaddr;
        range->second = range->first + header.p_memsz;
    }
    return 1;  // the executable comes first
}

bool inTheProgram(const void* address) {
    static const std::pair<std::uintptr_t, std::uintptr_t> code = [] {
        std::pair<std::uintptr_t, std::uintptr_t> range{0, 0};
        ::dl_iterate_phdr(noteExecutable, &range);
        return range;
    }();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return at >= code.first && at < code.second;
}

void* allocate(std::size_t size, const void* caller) {
    if (allocationToFail != 0 && inTheProgram(caller) && ++allocationsMade == allocationToFail) {
        allocationToFail = 0;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

std::atomic<bool> refusingUnnamed{false};
std::atomic<bool> refusingFresh{false};
std::atomic<faults::FreshWorkingFile> freshWorkingFiles{faults::FreshWorkingFile::Given};
std::atomic<int> unmovableFd{-1};      // a working file's descriptor opened afresh, whose next seek fails
std::vector<std::string> freshFaults;  // guarded by `lock`
std::atomic<int> refusedUnnamed{0};

// The C library's own function of a name, which this executable's stands in for.
template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::size_t slot(Event event) {
    return static_cast<std::size_t>(event);
}

// Counts an event of a working file, and says whether it is the one to fail.
bool failsNow(Event event, int file) {
    if (!watching) return false;
    const int number = ++counts[slot(event)];
    {
        const std::lock_guard<std::mutex> guard(lock);
        eventFiles[slot(event)].push_back(file);
    }
    if (armedEvent != static_cast<int>(event)) return false;
    const int failing = armedNumber;
    return failing == faults::kAll || (failing != 0 && failing == number);
}

// The library names its working files "tmp." and ten letters or digits.
bool isWorkingFileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() != 14 || !name.starts_with("tmp.")) return false;
    return std::all_of(name.begin() + 4, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

using faults::pathOf;

// The writes of files in one folder through pwrite64, and the one to fail; guarded by `lock`.
struct DocumentWrites {
    bool watching = false;
    std::string folder;
    faults::FileWrite kind = faults::FileWrite::Append;
    int failing = 0;
    int error = 0;
    std::vector<faults::FileWrite> made;
};
DocumentWrites fileWrites;

// Counts a pwrite64 of a file in the watched folder, and says whether it is the one to fail.
bool failsDocumentWrite(int fd, std::size_t size, off64_t at) {
    const std::lock_guard<std::mutex> guard(lock);
    if (!fileWrites.watching || size == 0) return false;
    if (!pathOf(fd).starts_with(fileWrites.folder + '/')) return false;
    struct stat64 status {};
    if (::fstat64(fd, &status) != 0) return false;
    const auto kind = at < status.st_size ? faults::FileWrite::Change : faults::FileWrite::Append;
    fileWrites.made.push_back(kind);
    if (kind != fileWrites.kind || fileWrites.failing == 0) return false;
    if (std::count(fileWrites.made.begin(), fileWrites.made.end(), kind) != fileWrites.failing) return false;
    errno = fileWrites.error;
    return true;
}

// The number of the watched file a stream writes to, or -1 when it is none of the test's streams.
int watchedFileOf(FILE* stream, bool& found) {
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& [open, watched] : streams) {
        if (open == stream) {
            found = true;
            return watched->number;
        }
    }
    found = false;
    return -1;
}

// The number of the watched file that has this name now, or -1.
int watchedFileNamed(const char* path) {
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& [open, watched] : streams) {
        if (pathOf(watched->fd) == path) return watched->number;
    }
    return -1;
}

// What a file holds, from its first bytes: an XML part by its root element, or the kind of data.
std::string contentsOf(std::string_view start) {
    constexpr std::string_view kDeclarationEnd = "?>";
    if (start.starts_with("\x89PNG")) return "a PNG picture";
    if (start.starts_with("<row")) return "rows of a worksheet";
    if (start.starts_with("<?xml")) {
        const std::size_t end = start.find(kDeclarationEnd);
        if (end != std::string_view::npos) {
            start.remove_prefix(end + kDeclarationEnd.size());
            while (!start.empty() && std::isspace(static_cast<unsigned char>(start.front())))
                start.remove_prefix(1);
            const std::size_t nameEnd = start.find_first_of(" />");
            if (start.starts_with("<") && nameEnd != std::string_view::npos)
                return std::string(start.substr(0, nameEnd)) + ">";
        }
    }
    return "other data";
}

void noteContents(int file, const char* data, std::size_t size) {
    if (file < 0) return;
    const std::lock_guard<std::mutex> guard(lock);
    const auto at = static_cast<std::size_t>(file);
    if (at < fileContents.size() && fileContents[at].empty())
        fileContents[at] = contentsOf(std::string_view(data, std::min<std::size_t>(size, 512)));
}

// ---- a working file whose every read, write and seek is counted ----

ssize_t readWatched(void* cookie, char* buffer, size_t size) {
    const auto* watched = static_cast<Watched*>(cookie);
    if (failsNow(Event::Read, watched->number)) {
        errno = EIO;
        return -1;
    }
    return ::read(watched->fd, buffer, size);
}

ssize_t writeWatched(void* cookie, const char* data, size_t size) {
    const auto* watched = static_cast<Watched*>(cookie);
    if (watching) noteContents(watched->number, data, size);
    // A failure answers 0 with errno set, as the C library asks of a stream's write function.
    if (failsNow(Event::BlockWrite, watched->number)) {
        errno = ENOSPC;
        return 0;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(watched->fd, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int seekWatched(void* cookie, off64_t* offset, int whence) {
    const auto* watched = static_cast<Watched*>(cookie);
    if (failsNow(Event::Seek, watched->number)) {
        errno = EIO;
        return -1;
    }
    const off_t at = ::lseek(watched->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int closeWatched(void* cookie) {
    auto* watched = static_cast<Watched*>(cookie);
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::erase_if(streams, [watched](const auto& entry) { return entry.second == watched; });
    }
    const int result = ::close(watched->fd);
    delete watched;
    return result;
}

// Whether a formatted write of the library's to this stream is the one to lose. The bytes are then
// dropped, and the stream is left as a failed write leaves it: its error flag set, errno ENOSPC.
bool losesFormattedWrite(FILE* stream) {
    if (!watching || stream == nullptr) return false;
    bool found = false;
    const int file = watchedFileOf(stream, found);
    if (!found || !failsNow(Event::FormattedWrite, file)) return false;
    stream->_flags |= _IO_ERR_SEEN;
    errno = ENOSPC;
    return true;
}

// Whether a delete by name is one of a working file's to refuse: it then fails with EBUSY.
bool refusesDelete(const char* path) {
    if (!watching || path == nullptr || !isWorkingFileName(path)) return false;
    if (!failsNow(Event::Delete, watchedFileNamed(path))) return false;
    errno = EBUSY;
    return true;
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

bool refusesFresh(const char* path) {
    if (!refusingFresh || path == nullptr || !std::string_view(path).starts_with("/proc/self/fd/"))
        return false;
    errno = EACCES;
    return true;
}

// The working file a descriptor is to be opened afresh for, through /proc/self/fd; empty for any other
// open, and while working files are given their descriptors as asked.
std::string freshWorkingFile(const char* path) {
    constexpr std::string_view kFresh = "/proc/self/fd/";
    if (freshWorkingFiles == faults::FreshWorkingFile::Given || path == nullptr ||
        !std::string_view(path).starts_with(kFresh))
        return {};
    std::string file = pathOf(std::atoi(path + kFresh.size()));
    return isWorkingFileName(file) ? file : std::string();
}

bool refusesFolder(const char* path, int flags) {
    if ((flags & O_PATH) == 0 || path == nullptr) return false;
    const std::lock_guard<std::mutex> guard(lock);
    if (std::find(refusedFolders.begin(), refusedFolders.end(), path) == refusedFolders.end()) return false;
    errno = EACCES;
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

const char* nameOf(Event event) {
    switch (event) {
        case Event::BlockWrite:
            return "lost block write";
        case Event::FormattedWrite:
            return "lost formatted write";
        case Event::StreamOpen:
            return "failed stream open";
        case Event::Read:
            return "failed read";
        case Event::Seek:
            return "failed seek";
        case Event::Delete:
            return "refused delete";
    }
    return "event";
}

void watchLibraryFiles(Event event, int failing) {
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto& [stream, watched] : streams) watched->number = -1;
        for (auto& files : eventFiles) files.clear();
        fileContents.clear();
        filePaths.clear();
    }
    for (auto& count : counts) count = 0;
    armedEvent = static_cast<int>(event);
    armedNumber = failing;
    watching = true;
}

void stopWatchingLibraryFiles() {
    watching = false;
    armedNumber = 0;
}

int libraryEvents(Event event) {
    return counts[slot(event)];
}

std::vector<int> libraryEventFiles(Event event) {
    const std::lock_guard<std::mutex> guard(lock);
    return eventFiles[slot(event)];
}

std::vector<std::string> libraryFileContents() {
    const std::lock_guard<std::mutex> guard(lock);
    return fileContents;
}

std::vector<std::string> libraryFilePaths() {
    const std::lock_guard<std::mutex> guard(lock);
    return filePaths;
}

void watchDocumentWrites(const std::string& folder, FileWrite kind, int failing, int error) {
    const std::lock_guard<std::mutex> guard(lock);
    fileWrites = {true, folder, kind, failing, error, {}};
}

void stopWatchingDocumentWrites() {
    const std::lock_guard<std::mutex> guard(lock);
    fileWrites.watching = false;
    fileWrites.failing = 0;
}

std::vector<FileWrite> documentWrites() {
    const std::lock_guard<std::mutex> guard(lock);
    return fileWrites.made;
}

void refuseUnnamedFiles(bool refuseThem) {
    refusingUnnamed = refuseThem;
    refusedUnnamed = 0;
}

void refuseFreshDescriptors(bool refuse) {
    refusingFresh = refuse;
}

void treatFreshWorkingFiles(FreshWorkingFile treatment) {
    const std::lock_guard<std::mutex> guard(lock);
    freshWorkingFiles = treatment;
    unmovableFd = -1;
    freshFaults.clear();
}

std::vector<std::string> freshWorkingFileFaults() {
    const std::lock_guard<std::mutex> guard(lock);
    return freshFaults;
}

int unnamedFilesRefused() {
    return refusedUnnamed;
}

int failAllocation(int n) {
    const int made = allocationsMade;
    allocationsMade = 0;
    allocationToFail = n;
    return made;
}

void refuseFolders(const std::vector<std::string>& paths) {
    const std::lock_guard<std::mutex> guard(lock);
    refusedFolders = paths;
}

}  // namespace faults

extern "C" {

FILE* fdopen(int fd, const char* mode) {
    static const auto real = next<FILE* (*)(int, const char*)>("fdopen");
    if (!watching) return real(fd, mode);
    std::string path = pathOf(fd);
    if (!isWorkingFileName(path)) return real(fd, mode);
    int number = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        number = static_cast<int>(fileContents.size());
        fileContents.emplace_back();
        filePaths.push_back(std::move(path));
    }
    if (failsNow(Event::StreamOpen, number)) {
        errno = ENOMEM;
        return nullptr;
    }
    auto* watched = new Watched{fd, number};
    FILE* stream = ::fopencookie(watched, mode, {readWatched, writeWatched, seekWatched, closeWatched});
    if (stream == nullptr) {
        delete watched;
        return nullptr;
    }
    // Buffered as a file on disk is, so each block write is what a write of a real file would be; and
    // its descriptor shown by fileno(), as for a stream of the C library's own.
    ::setvbuf(stream, nullptr, _IOFBF, 4096);
    stream->_fileno = fd;
    const std::lock_guard<std::mutex> guard(lock);
    streams.emplace_back(stream, watched);
    return stream;
}

int __fprintf_chk(FILE* stream, int flag, const char* format, ...) {
    static const auto real = next<int (*)(FILE*, int, const char*, va_list)>("__vfprintf_chk");
    if (losesFormattedWrite(stream)) return -1;
    va_list arguments;
    va_start(arguments, format);
    const int result = real(stream, flag, format, arguments);
    va_end(arguments);
    return result;
}

// The program follows the library's formatted writes and hands them on to this one with their
// arguments gathered.
int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list arguments) {
    static const auto real = next<int (*)(FILE*, int, const char*, va_list)>("__vfprintf_chk");
    if (losesFormattedWrite(stream)) return -1;
    return real(stream, flag, format, arguments);
}

int fprintf(FILE* stream, const char* format, ...) {
    static const auto real = next<int (*)(FILE*, const char*, va_list)>("vfprintf");
    if (losesFormattedWrite(stream)) return -1;
    va_list arguments;
    va_start(arguments, format);
    const int result = real(stream, format, arguments);
    va_end(arguments);
    return result;
}

int fputs(const char* text, FILE* stream) {
    static const auto real = next<int (*)(const char*, FILE*)>("fputs");
    if (losesFormattedWrite(stream)) return EOF;
    return real(text, stream);
}

int fputc(int c, FILE* stream) {
    static const auto real = next<int (*)(int, FILE*)>("fputc");
    if (losesFormattedWrite(stream)) return EOF;
    return real(c, stream);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static const auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (losesFormattedWrite(stream)) return 0;
    return real(data, size, count, stream);
}

// The library deletes its working files with these. The program's own clean-up uses unlinkat and
// rmdir, which are left alone.
int unlink(const char* path) {
    static const auto real = next<int (*)(const char*)>("unlink");
    if (refusesDelete(path)) return -1;
    return real(path);
}

int remove(const char* path) {
    static const auto real = next<int (*)(const char*)>("remove");
    if (refusesDelete(path)) return -1;
    return real(path);
}

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (refuse(flags) || refusesFolder(path, flags) || refusesFresh(path)) return -1;
    if (checkFaults::openFailsNow(path, flags, false)) return -1;
    const std::string fresh = freshWorkingFile(path);
    if (fresh.empty()) return real(path, flags, mode);
    const std::lock_guard<std::mutex> guard(lock);
    freshFaults.push_back(fresh);
    if (freshWorkingFiles == faults::FreshWorkingFile::Refused) {
        errno = EACCES;
        return -1;
    }
    const int fd = real(path, flags, mode);
    unmovableFd = fd;
    return fd;
}

// The first seek of a working file's descriptor opened afresh fails, where that is asked for.
off_t lseek(int fd, off_t offset, int whence) noexcept {
    static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
    int unmovable = fd;
    if (fd >= 0 && unmovableFd.compare_exchange_strong(unmovable, -1)) {
        errno = EIO;
        return -1;
    }
    return real(fd, offset, whence);
}

int openat(int folder, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (refuse(flags)) return -1;
    if (checkFaults::openFailsNow(path, flags, folder != AT_FDCWD && path[0] != '/')) return -1;
    return real(folder, path, flags, mode);
}

// The stream of the workbook's file writes with this; so does SQLite, whose files are left alone.
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (failsDocumentWrite(fd, size, at)) return -1;
    return real(fd, data, size, at);
}

}  // extern "C"

// The program's allocations, counted and failed on demand (those its own code makes). Freed as they were
// taken, with the C library's free, also under the address sanitizer, which watches malloc and free.
void* operator new(std::size_t size) {
    return allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return allocate(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
