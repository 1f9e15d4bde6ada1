// The allocator settings every process of the program starts with.
#include "app/TuneAllocator.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Each page of a long PDF report takes two 16 MiB buffers and frees them again. They must neither be
// mapped on their own nor handed back to the kernel once freed, or the next page faults them in anew.
TEST(TuneAllocatorTest, KeepsAPagesBuffersInTheHeapAfterTheyAreFreed) {
#if defined(__GLIBC__)
    if (!tuneAllocator()) GTEST_SKIP() << "this allocator takes no settings (a sanitizer's does not)";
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

// The processes the program starts, such as the browser, keep their own allocator: nothing may reach
// them through the environment.
TEST(TuneAllocatorTest, LeavesTheEnvironmentAlone) {
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    tuneAllocator();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment(), before);
}
