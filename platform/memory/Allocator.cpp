#include "platform/memory/Allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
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

#if defined(__GLIBC__)
// What the process holds in memory (the kernel's resident set size), or 0 where the kernel does not say.
std::size_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return 0;
    unsigned long size = 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &pages);
    std::fclose(statm);
    return read == 2 ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}
#endif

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
    // Giving back all of it after every document (a trim with a pad of 0) cost the next document a page
    // fault for every page of the heap it wrote again: 7,671 for a Word document of 100,000 materials,
    // where 271 remain once the heap is kept, and the Word inventory of 10,000 materials took 1.3 to 2.5
    // times libzip alone under load.
    //
    // The free bytes are compared with those left by the last hand-back, not with the bound alone: they
    // include the top kept then and the blocks inside the heap whose pages went back then, which cost
    // nothing to hold. A later document that writes into those blocks again and frees them leaves the
    // free bytes as they were, but the process's resident memory grown: that counts too.
    static std::atomic<std::size_t> freeAfterLastHandBack{0};
    static std::atomic<std::size_t> residentAfterLastHandBack{0};
    const std::size_t free = mallinfo2().fordblks;
    const std::size_t resident = residentBytes();
    const bool freedMore = free > freeAfterLastHandBack.load() + kFreedMemoryKept;
    const bool grewOverFreed =
        free > kFreedMemoryKept && resident > residentAfterLastHandBack.load() + kFreedMemoryKept;
    if (!freedMore && !grewOverFreed) return;
    // The pad keeps that much of the top; the whole pages of freed blocks below blocks still in use go
    // back too, which a trim past the threshold never does.
    malloc_trim(kFreedTopKept);
    freeAfterLastHandBack.store(mallinfo2().fordblks);
    residentAfterLastHandBack.store(residentBytes());
#endif
}
