// What the allocator settings do to the heap. Built without the sanitizers of the other tests, whose
// allocator takes no settings, so that the check runs in every build.
#include "app/TuneAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Each page of a long PDF report takes two 16 MiB buffers and frees them again. They must neither be
// mapped on their own nor handed back to the kernel once freed, or the next page faults them in anew.
TEST(TuneAllocatorTest, KeepsAPagesBuffersInTheHeapAfterTheyAreFreed) {
#if defined(__GLIBC__)
    ASSERT_TRUE(tuneAllocator());
    constexpr std::size_t kPageBuffer = 16 * 1024 * 1024;
    const struct mallinfo2 before = mallinfo2();
    void* volatile stream = std::malloc(kPageBuffer);
    void* volatile compressed = std::malloc(kPageBuffer);
    const struct mallinfo2 holding = mallinfo2();
    std::free(stream);
    std::free(compressed);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(holding.hblkhd, before.hblkhd) << "the buffers were mapped on their own";
    EXPECT_GE(after.arena, holding.arena) << "the freed buffers went back to the kernel";
#else
    GTEST_SKIP() << "the settings are glibc's";
#endif
}

