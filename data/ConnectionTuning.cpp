#include "data/ConnectionTuning.h"

#include "platform/memory/Allocator.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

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

}  // namespace

std::int64_t openCacheKibibytes(std::int64_t fileBytes) {
    const std::int64_t wanted = std::min(fileBytes, kOpenCacheLimit) / 1024 + 1;
    return std::max(wanted, kDefaultCacheKibibytes);
}

OpenCache::OpenCache(sqlite3* handle) noexcept : handle_(handle) {
    const std::int64_t bytes = fileBytes(handle_);
    if (bytes < 0) return;
    const std::int64_t previous = cacheSize(handle_);
    const std::int64_t wanted = openCacheKibibytes(bytes);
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
