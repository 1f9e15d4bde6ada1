#include "platform/memory/Allocator.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kMiB = 1024 * 1024;

// glibc's allocator starts out mapping every block of 128 KiB or more on its own and unmapping it
// when freed, and raises that threshold (up to 32 MiB) each time such a block is freed, with the trim
// threshold at twice it. For the PDF pages that settles at 16 MiB and 32 MiB: the two page buffers
// (10 MB each, rounded up to 16 MiB by QByteArray) then come from the top of the heap, and freeing
// both leaves just over 32 MiB free there, so every page gives them back and faults them in again.
//
// 32 MiB is where glibc's own rule ends up after the largest block it adapts to; set from the start,
// the first document of a session does not map and unmap the page buffers either. Setting it also
// switches the adaptive rule off, so the trim threshold has to be given too.
constexpr int kMmapThreshold = 32 * kMiB;
// Twice the mapping threshold, glibc's own ratio: room for both page buffers with as much again to
// spare. Up to this much freed memory is kept at the top of the heap, for the next allocations to
// reuse, until releaseFreedMemory() gives it back at the end of the document; of it only what was
// written stays resident meanwhile, which of the page buffers is what one page's stream and its
// compressed copy fill.
constexpr int kTrimThreshold = 2 * kMmapThreshold;
// The top pad, how much more than asked for the heap grows by, stays at glibc's 128 KiB: once freed
// memory is kept, it only decides how often the heap is grown (67 times in a process writing one
// report, 5 times with a 16 MiB pad), which made no difference to time or page faults.

}  // namespace

bool tuneAllocator() {
#if defined(__GLIBC__)
    // The mapping threshold first: if it is refused, the adaptive rule stays on and nothing else is
    // changed, since a trim threshold alone would switch that rule off and leave the page buffers to
    // be mapped and unmapped on every page.
    if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) != 1) return false;
    return mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
#else
    return false;
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    // A pad of 0: the next document grows the heap again as it needs. Most of what a document frees is
    // at the top of the heap (after a Word document of 100,000 materials, 32.7 of the 32.8 MB); the
    // rest, whole pages of freed blocks below ones still in use, goes back too, which a trim past the
    // threshold never does.
    malloc_trim(0);
#endif
}
