/*
 * Replaces the C library's allocation functions so that a chosen allocation gets no memory.
 * failMalloc and failMallocFrom choose it; each replacement then asks failsNow and either fails or
 * hands the request to glibc's own function, so the blocks still come from glibc's heap and its
 * free takes them. Settings and count are thread-local: allocations on other threads neither count
 * nor fail.
 */
#include "tests/mallocfaults/FailingMalloc.h"

#include <cerrno>
#include <cstddef>
#include <utility>

#include <dlfcn.h>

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
thread_local const void* countedObject = nullptr;  // the base of the object counted; none: every one
thread_local bool failingOnwards = false;
thread_local std::size_t smallestCounted = 0;

// `caller`: where the allocation was called from.
bool failsNow(const void* caller, std::size_t size) {
    if (toFail == 0 || size < smallestCounted) return false;
    if (countedObject != nullptr) {
        Dl_info info{};
        if (::dladdr(caller, &info) == 0 || info.dli_fbase != countedObject) return false;
    }
    ++counted;
    if (counted < toFail || (counted > toFail && !failingOnwards)) return false;
    // One failure disarms, which also stops the count: with n = 3 the third allocation fails and
    // the next failMallocFrom returns 3, however many followed. With onwards the count runs on.
    if (!failingOnwards) toFail = 0;
    errno = ENOMEM;
    return true;
}

}  // namespace

namespace faults {

int failMalloc(int n) {
    return failMallocFrom(nullptr, n);
}

int failMallocFrom(const void* inObject, int n, bool onwards, std::size_t atLeast) {
    smallestCounted = atLeast;
    Dl_info info{};
    // An address that dladdr cannot place gives nullptr too, and then allocations from every
    // object count.
    countedObject = inObject != nullptr && ::dladdr(inObject, &info) != 0 ? info.dli_fbase : nullptr;
    failingOnwards = onwards;
    toFail = n;
    return std::exchange(counted, 0);
}

}  // namespace faults

extern "C" {

void* malloc(std::size_t size) {
    // The return address is taken here because within failsNow it would point into this
    // executable, not to malloc's caller.
    return failsNow(__builtin_return_address(0), size) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    return failsNow(__builtin_return_address(0), count * size) ? nullptr : __libc_calloc(count, size);
}

// A failed realloc leaves the block as it was.
void* realloc(void* memory, std::size_t size) {
    return failsNow(__builtin_return_address(0), size) ? nullptr : __libc_realloc(memory, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return failsNow(__builtin_return_address(0), size) ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return failsNow(__builtin_return_address(0), size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    // posix_memalign tells of failure by its result, and *memory stays untouched.
    if (failsNow(__builtin_return_address(0), size)) return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *memory = block;
    return 0;
}

}  // extern "C"
