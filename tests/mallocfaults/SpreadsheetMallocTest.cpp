// The spreadsheet library's allocations: one that fails while a workbook holds the reserve is tried
// again on the reserve given up, so that the library never writes through a failed allocation
// unchecked, and the workbook learns that memory ran out; without a workbook nothing stands behind it.
#include "platform/spreadsheet/LibraryMemory.h"
#include "tests/mallocfaults/FailingMalloc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TEST(SpreadsheetMallocTest, AFailedAllocationOfTheLibraryIsTriedAgainOnTheReserve) {
    struct Take {
        const char* what;
        void* (*take)();
    };
    const Take takes[] = {
        {"malloc", [] { return LibraryMemory::allocate(64); }},
        {"calloc", [] { return LibraryMemory::allocateZeroed(8, 8); }},
        {"realloc", [] { return LibraryMemory::reallocate(nullptr, 64); }},
    };
    for (const Take& t : takes) {
        SCOPED_TRACE(t.what);
        {
            LibraryMemory::Reserve first;
            LibraryMemory::Reserve nested;  // a second writing beside the first
            errno = 0;
            faults::failMalloc(1);
            void* block = t.take();
            faults::failMalloc(0);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(errno, 0);  // as it was: the second try got the memory
            std::memset(block, 0, 64);
            std::free(block);
            EXPECT_TRUE(first.ranOut());
            EXPECT_TRUE(nested.ranOut());

            // The reserve is spent: the next failure is the library's to meet.
            faults::failMalloc(1);
            EXPECT_EQ(t.take(), nullptr);
            faults::failMalloc(0);
            EXPECT_EQ(errno, ENOMEM);
        }
        // A new workbook takes a new reserve and knows nothing of the earlier failures.
        LibraryMemory::Reserve next;
        EXPECT_FALSE(next.ranOut());
        faults::failMalloc(1);
        void* block = t.take();
        faults::failMalloc(0);
        EXPECT_NE(block, nullptr);
        std::free(block);
        EXPECT_TRUE(next.ranOut());
    }
    // An allocation of nothing that gives nothing is no failure.
    LibraryMemory::Reserve last;
    std::free(LibraryMemory::allocate(0));
    EXPECT_FALSE(last.ranOut());
}
