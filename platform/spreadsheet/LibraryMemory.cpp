#include "platform/spreadsheet/LibraryMemory.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace {

// Enough for the rest of whatever one call of the library does once its memory has run out, its
// close included: the zip code's buffers and zlib's compressor state come to about a megabyte.
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;

std::mutex reserveLock;
void* reserve = nullptr;  // under reserveLock
int holders = 0;          // under reserveLock
std::atomic<std::uint64_t> failures{0};

// Counts the failure, and gives the reserve up for the second try; false where none was held.
bool giveUpReserve() {
    failures.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(reserveLock);
    if (reserve == nullptr) return false;
    ::munmap(reserve, kReserveBytes);
    reserve = nullptr;
    return true;
}

// Tries `take` once more after giving the reserve up; errno as the first try found it where that fails
// too, and as it was before where the second try succeeds.
template <class Take>
void* takeWithReserve(Take take, bool wanted) {
    const int before = errno;
    void* block = take();
    if (block != nullptr || !wanted) return block;
    if (!giveUpReserve()) return nullptr;
    block = take();
    if (block != nullptr) {
        errno = before;
    } else {
        errno = ENOMEM;
    }
    return block;
}

}  // namespace

namespace LibraryMemory {

void* allocate(std::size_t size) {
    return takeWithReserve([size] { return std::malloc(size); }, size != 0);
}

void* allocateZeroed(std::size_t count, std::size_t size) {
    return takeWithReserve([count, size] { return std::calloc(count, size); }, count != 0 && size != 0);
}

void* reallocate(void* block, std::size_t size) {
    // A failed realloc leaves the block as it was, so it can be tried again.
    return takeWithReserve([block, size] { return std::realloc(block, size); }, size != 0);
}

Reserve::Reserve() {
    {
        const std::lock_guard<std::mutex> lock(reserveLock);
        if (reserve == nullptr) {
            void* mapped = ::mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                                  -1, 0);
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            reserve = mapped;
        }
        ++holders;
    }
    failuresBefore_ = failures.load(std::memory_order_relaxed);
}

Reserve::~Reserve() {
    const std::lock_guard<std::mutex> lock(reserveLock);
    if (--holders == 0 && reserve != nullptr) {
        ::munmap(reserve, kReserveBytes);
        reserve = nullptr;
    }
}

bool Reserve::ranOut() const noexcept { return failures.load(std::memory_order_relaxed) != failuresBefore_; }

}  // namespace LibraryMemory
