// What the allocator settings and the hand-back do to the heap. Built without the sanitizers of the
// other tests, whose allocator takes no settings, so that the checks run in every build.
#include "platform/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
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
    EXPECT_LE(released.arena + 2 * kPageBuffer, freed.arena + kFreedTopKept)
        << "the top of the heap was kept";
    EXPECT_LT(released.keepcost, kPageBuffer);
    EXPECT_GE(released.keepcost, kFreedTopKept / 2) << "no top was kept for the next document";
}

namespace {

// What the process holds in memory, in bytes.
std::size_t residentBytes() {
    long size = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))
                     : 0;
}

}  // namespace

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

namespace {

struct Kept {
    std::size_t resident = 0;    // how much more the process holds than before the work
    std::size_t freedPages = 0;  // of the large blocks the work freed, the bytes of pages still in memory
};

// A document's work as the heap sees it: blocks of every size from the rows' texts to the writer's
// buffers, written, then freed as the document ends, and handed back.
Kept keptAfterWork(std::size_t bytes) {
    releaseFreedMemory();
    const std::size_t before = residentBytes();
    std::vector<std::pair<char*, std::size_t>> blocks;
    const std::size_t sizes[] = {48, 200, 4096, 64 * 1024, 1024 * 1024};
    for (std::size_t done = 0, i = 0; done < bytes; ++i) {
        const std::size_t size = sizes[i % std::size(sizes)];
        char* block = static_cast<char*>(std::malloc(size));
        std::memset(block, 1, size);
        blocks.emplace_back(block, size);
        done += size;
    }
    // Freed in another order than made, as a document's objects are.
    for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i].first);
    for (std::size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i].first);
    releaseFreedMemory();
    Kept kept;
    const std::size_t after = residentBytes();
    kept.resident = after > before ? after - before : 0;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const auto& [block, size] : blocks) {
        if (size < 64 * 1024) continue;
        const long pages = residentPages(reinterpret_cast<std::uintptr_t>(block), size);
        if (pages > 0) kept.freedPages += static_cast<std::size_t>(pages) * page;
    }
    return kept;
}

}  // namespace

// After a document's work, what it freed goes back to the kernel but for a bounded amount, whatever the
// size of the document; a small document's memory stays for the next one to reuse, also where it went
// into blocks whose pages a large one gave back before.
TEST(AllocatorHeapTest, KeepsABoundedAmountOfWhatWorkFreed) {
    ASSERT_TRUE(tuneAllocator());
    constexpr std::size_t kMB = 1000 * 1000;
    const struct {
        std::size_t work;
        bool keptForTheNext;
    } cases[] = {
        {kFreedMemoryKept / 2, true},
        {40 * kMB, false},
        {120 * kMB, false},
        {20 * kMB, false},  // into the heap a larger one left: its free bytes stay as they were
        {kFreedMemoryKept / 2, true},
    };
    for (const auto& c : cases) {
        const Kept kept = keptAfterWork(c.work);
        EXPECT_LE(kept.resident, 8 * kMB) << c.work << " bytes of work";
        if (c.keptForTheNext) {
            EXPECT_GE(kept.freedPages, c.work / 2) << c.work << " bytes of work: its freed pages went back";
        }
    }
}

#else

TEST(AllocatorHeapTest, SettingsAreGlibcs) {
    GTEST_SKIP() << "the settings are glibc's";
}

#endif
