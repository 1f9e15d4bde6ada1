#pragma once

// Memory that runs out at a chosen allocation of the C library's allocator: this test executable
// defines malloc, calloc, realloc and the aligned allocations itself, over glibc's own, so every
// library it loads allocates through them: Qt, the C++ library's operator new, the system's calls.
// Built without the sanitizers, whose allocator would stand in for these.

#include <cstddef>

namespace faults {

// On this thread, the `n`-th allocation from now on (counted from 1) returns no memory with ENOMEM, as
// the allocator does when the address space is used up, and the rest succeed; 0 fails none. Returns
// how many were counted since the last call.
int failMalloc(int n);

// The same, counting only the allocations called from the object (the executable or a shared library)
// that holds the address `inObject`, and of `atLeast` bytes: where the address space is nearly used
// up, the small ones still find room in the heap. With `onwards`, every one counted after the n-th
// fails too.
int failMallocFrom(const void* inObject, int n, bool onwards = false, std::size_t atLeast = 0);

}  // namespace faults
