#pragma once

#include <cstddef>

// How this process asks glibc's allocator to hold its memory: kept in the heap while a document is
// being written, given back to the kernel once the document is done. Both are glibc's; elsewhere they
// do nothing.

// Keeps glibc's allocator from handing memory back to the kernel only to fault it in again a moment
// later, which is where most of a long PDF report's time went: Qt's PDF engine takes two 16 MiB
// buffers for every page it finishes and frees them again. Called first thing in main(), before any
// Qt object exists, by the program, the test main and every benchmark main alike.
//
// Set in code rather than through MALLOC_* or GLIBC_TUNABLES variables: those would pass on to every
// process the program starts, such as the browser showing the user guide.
//
// Returns false when the allocator refused a setting (AddressSanitizer's allocator refuses them all);
// the process then simply runs with the allocator's own defaults, a little slower.
bool tuneAllocator();

// How much more freed memory than after the last hand-back the heap may hold before it gives any back:
// a document of 10,000 materials frees less, so the next document writes into memory the process holds
// already instead of having the kernel fault it in again page by page. One of 100,000 frees ten times
// that and more.
inline constexpr std::size_t kFreedMemoryKept = std::size_t{4} * 1024 * 1024;
// How much of the freed top of the heap a hand-back keeps, for the next work to start in.
inline constexpr std::size_t kFreedTopKept = std::size_t{2} * 1024 * 1024;

// Gives the kernel back what the heap holds freed, once it holds more than kFreedMemoryKept beyond what
// it held freed after the last hand-back: the top of the heap that tuneAllocator() lets it keep, down to
// kFreedTopKept, and the whole pages of freed blocks inside it. For the end of work that may have freed
// far more than the program holds between such work (a Word document of 100,000 materials leaves 33 MB
// freed); so too once the process holds kFreedMemoryKept more than after the last hand-back while that
// much is free, which catches work that wrote into freed blocks whose pages went back before.
void releaseFreedMemory();
