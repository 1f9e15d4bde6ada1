#pragma once

// How the connection's page cache is sized while a file opens. The open reads the whole file for its
// check and then prices every project, looking up each of its lines' materials and tools: in SQLite's
// default cache of 2 MB, a file of any size past that has the same pages read from the system again
// and copied into the cache again. For the open only the cache holds the file, up to kOpenCacheLimit
// (at a million materials, 125 MB): 6 % off the open at 100,000 and at a million materials, where
// SQLite's own pricing in one UPDATE gains 25 %. After it the cache goes back to what it was and what
// the open held is given back, so a workshop open for hours holds no more than before.
//
// Memory mapping (PRAGMA mmap_size) is left off: a page the system cannot read through a mapping (a
// disk that fails, a file on a network or FUSE disk that another program cuts short while it is open)
// is a SIGBUS that ends the program, where a read gives the engine an error to report with the file's
// name and the cause.

#include <cstdint>

struct sqlite3;

namespace QuorrelDB::detail {

// The most the page cache may hold during an open: beyond it a file is read in part from the system, as
// with any cache, rather than the open taking memory without bound.
inline constexpr std::int64_t kOpenCacheLimit = 256LL * 1024 * 1024;

// The cache an open of a file of this many bytes uses, in KiB: the file, up to the limit, and never
// less than the engine's default.
std::int64_t openCacheKibibytes(std::int64_t fileBytes);

// Sizes the cache of the connection for the open's work while it lives, and on leaving restores the
// cache it found, frees the pages beyond it and gives the process's freed memory back. Sizing is a
// speed-up only: where the engine refuses it (memory), the open goes on with the cache it had.
class OpenCache {
public:
    explicit OpenCache(sqlite3* handle) noexcept;
    ~OpenCache();
    OpenCache(const OpenCache&) = delete;
    OpenCache& operator=(const OpenCache&) = delete;

private:
    sqlite3* handle_;
    std::int64_t previous_ = 0;  // the cache_size the connection had; 0: left as it was
};

}  // namespace QuorrelDB::detail
