// What the allocator settings and the hand-back do to the heap. Built without the sanitizers of the
// other tests, whose allocator takes no settings, so that the checks run in every build.
#include "platform/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__)

namespace {

constexpr std::size_t kPageBuffer = 16 * 1024 * 1024;

// How many pages of a block are in memory, of the whole pages within it but the first and the last,
// where a freed block keeps the allocator's bookkeeping; -1 if some of them are no longer mapped at
// all, which is as good as given back.
long residentPages(std::uintptr_t begin, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (begin + page - 1) / page * page + page;
    const std::uintptr_t end = (begin + bytes) / page * page - page;
    std::vector<unsigned char> pages((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0) return -1;
    long resident = 0;
    for (const unsigned char p : pages) resident += p & 1;
    return resident;
}

}  // namespace

// Each page of a long PDF report takes two 16 MiB buffers and frees them again. They must neither be
// mapped on their own nor handed back to the kernel once freed, or the next page faults them in anew;
// once the document is done, the hand-back returns them.
TEST(AllocatorHeapTest, KeepsAPagesBuffersInTheHeapUntilTheyAreHandedBack) {
    ASSERT_TRUE(tuneAllocator());
    const struct mallinfo2 before = mallinfo2();
    void* volatile stream = std::malloc(kPageBuffer);
    void* volatile compressed = std::malloc(kPageBuffer);
    const struct mallinfo2 holding = mallinfo2();
    std::free(stream);
    std::free(compressed);
    const struct mallinfo2 freed = mallinfo2();
    EXPECT_EQ(holding.hblkhd, before.hblkhd) << "the buffers were mapped on their own";
    EXPECT_GE(freed.arena, holding.arena) << "the freed buffers went back to the kernel";

    releaseFreedMemory();
    const struct mallinfo2 released = mallinfo2();
    EXPECT_LE(released.arena + 2 * kPageBuffer, freed.arena) << "the top of the heap was kept";
    EXPECT_LT(released.keepcost, kPageBuffer);
}

// What a document frees below a block that outlives it cannot go back by shrinking the heap; its pages
// must go back all the same.
TEST(AllocatorHeapTest, HandsBackTheFreedPagesInsideTheHeap) {
    ASSERT_TRUE(tuneAllocator());
    char* const buffer = static_cast<char*>(std::malloc(kPageBuffer));
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 1, kPageBuffer);
    // Above the buffer, so that the heap's top cannot reach down to it.
    void* const outliving = std::malloc(1024 * 1024);
    ASSERT_GT(reinterpret_cast<std::uintptr_t>(outliving), reinterpret_cast<std::uintptr_t>(buffer));
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    ASSERT_GT(residentPages(address, kPageBuffer), 0);
    std::free(buffer);

    releaseFreedMemory();
    EXPECT_LE(residentPages(address, kPageBuffer), 0) << "the freed buffer's pages stayed in memory";
    std::free(outliving);
}

#else

TEST(AllocatorHeapTest, SettingsAreGlibcs) {
    GTEST_SKIP() << "the settings are glibc's";
}

#endif
