#include "tests/mallocfaults/FailingMalloc.h"

#include <cerrno>
#include <cstddef>
#include <utility>

extern "C" {
// glibc's allocator under its own names, which stay reachable while this executable's stand in.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

thread_local int toFail = 0;
thread_local int counted = 0;

bool failsNow() {
    if (toFail == 0) return false;
    if (++counted != toFail) return false;
    toFail = 0;
    errno = ENOMEM;
    return true;
}

}  // namespace

namespace faults {

int failMalloc(int n) {
    toFail = n;
    return std::exchange(counted, 0);
}

}  // namespace faults

extern "C" {

void* malloc(std::size_t size) {
    return failsNow() ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    return failsNow() ? nullptr : __libc_calloc(count, size);
}

// A failed realloc leaves the block as it was.
void* realloc(void* memory, std::size_t size) {
    return failsNow() ? nullptr : __libc_realloc(memory, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return failsNow() ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    if (failsNow()) return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *memory = block;
    return 0;
}

}  // extern "C"
