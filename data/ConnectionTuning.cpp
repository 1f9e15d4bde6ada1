#include "data/ConnectionTuning.h"

#include "platform/memory/Allocator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace QuorrelDB::detail {

namespace {

// SQLite's own default, 2,000 KiB, as a negative cache_size gives it.
constexpr std::int64_t kDefaultCacheKibibytes = 2000;

// The size of the main file as the system has it, without a lock or a read of the file: the header's
// page count may not be read before the check has found the header sound. -1 where unknown.
std::int64_t fileBytes(sqlite3* handle) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return -1;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return -1;
    return size;
}

std::int64_t cacheSize(sqlite3* handle) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t size = 0;
    if (sqlite3_prepare_v2(handle, "PRAGMA main.cache_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

bool setCacheSize(sqlite3* handle, std::int64_t size) {
    const std::string pragma = "PRAGMA main.cache_size = " + std::to_string(size);
    return sqlite3_exec(handle, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// What the process's address space limit (ulimit -v) leaves it to map, in KiB, or -1 where there is no
// limit or the kernel does not say what the process maps now.
std::int64_t addressSpaceRoomKibibytes() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return -1;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    if (read != 1) return -1;
    const std::int64_t mapped = static_cast<std::int64_t>(pages) * sysconf(_SC_PAGESIZE);
    const std::int64_t limitBytes = static_cast<std::int64_t>(limit.rlim_cur);
    return limitBytes > mapped ? (limitBytes - mapped) / 1024 : 0;
}

}  // namespace

std::int64_t openCacheKibibytes(std::int64_t fileBytes) {
    const std::int64_t wanted = std::min(fileBytes, kOpenCacheLimit) / 1024 + 1;
    return std::max(wanted, kDefaultCacheKibibytes);
}

OpenCache::OpenCache(sqlite3* handle) noexcept : handle_(handle) {
    const std::int64_t bytes = fileBytes(handle_);
    if (bytes < 0) return;
    const std::int64_t previous = cacheSize(handle_);
    std::int64_t wanted = openCacheKibibytes(bytes);
    // Under an address space limit the cache takes no more than half the room left, the rest being for
    // the open's other work: a cache the limit cannot hold fails the open for want of memory, where the
    // engine's default cache would have opened the file, only slower.
    if (const std::int64_t room = addressSpaceRoomKibibytes(); room >= 0)
        wanted = std::max(std::min(wanted, room / 2), kDefaultCacheKibibytes);
    // A cache already as large (a negative size is in KiB, a positive one in pages) stays as it is.
    if (previous == 0 || (previous < 0 && -previous >= wanted)) return;
    if (setCacheSize(handle_, -wanted)) previous_ = previous;
}

OpenCache::~OpenCache() {
    if (previous_ == 0) return;
    // Lowering the size frees the pages beyond it at once; what the engine keeps unused goes too.
    setCacheSize(handle_, previous_);
    sqlite3_db_release_memory(handle_);
    releaseFreedMemory();
}

}  // namespace QuorrelDB::detail
