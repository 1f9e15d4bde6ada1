// The spreadsheet library's allocations: one that fails while a workbook holds the reserve is tried
// again on the reserve given up, so that the library never writes through a failed allocation
// unchecked, and the workbook learns that memory ran out; without a workbook nothing stands behind it.
// zlib's own allocations, which no reserve stands behind, fail the workbook as memory running out too.
#include "platform/spreadsheet/LibraryMemory.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "tests/mallocfaults/FailingMalloc.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <dlfcn.h>

namespace {

struct Take {
    const char* what;
    void* (*take)();
};
const Take kTakes[] = {
    {"malloc", [] { return LibraryMemory::allocate(64); }},
    {"calloc", [] { return LibraryMemory::allocateZeroed(8, 8); }},
    {"realloc", [] { return LibraryMemory::reallocate(nullptr, 64); }},
};

// A small workbook, written whole; what failed it, where something did: "not enough
// memory" where memory ran out, as the exports tell it, else the failure's own words.
std::string writeWorkbook(const QString& folder) {
    try {
        SpreadsheetWorkbook::write(
            folder + QStringLiteral("/Book.xlsx"), folder, [](SpreadsheetWorkbook& workbook) {
                SpreadsheetFormat bold = workbook.addFormat();
                bold.setBold(true);
                for (int s = 0; s < 2; ++s) {
                    SpreadsheetSheet sheet = workbook.addWorksheet();
                    for (std::uint32_t row = 0; row < 30; ++row) {
                        sheet.writeText(0, row, QStringLiteral("row %1").arg(row), &bold);
                        sheet.writeNumber(1, row, row * 1.5);
                    }
                }
            });
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    } catch (const SpreadsheetError& e) {
        return e.systemError() == ENOMEM ? "not enough memory" : e.what();
    }
    return {};
}

}  // namespace

TEST(SpreadsheetMallocTest, AFailedAllocationOfTheLibraryIsTriedAgainOnTheReserve) {
    for (const Take& t : kTakes) {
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

// The reserve lasts as long as the last workbook: one that ends inside another (the second writing)
// leaves it to the one still writing, and the last one's end lets it go.
TEST(SpreadsheetMallocTest, TheReserveLastsAsLongAsTheLastWorkbook) {
    for (const Take& t : kTakes) {
        SCOPED_TRACE(t.what);
        { const LibraryMemory::Reserve only; }
        faults::failMalloc(1);
        void* block = t.take();
        faults::failMalloc(0);
        EXPECT_EQ(block, nullptr) << "the reserve outlived the last workbook";
        EXPECT_EQ(errno, ENOMEM);
        std::free(block);

        const LibraryMemory::Reserve outer;
        { const LibraryMemory::Reserve nested; }
        faults::failMalloc(1);
        block = t.take();
        faults::failMalloc(0);
        EXPECT_NE(block, nullptr) << "the reserve went with the nested workbook";
        std::free(block);
    }
}

// Each allocation of the library's in turn fails once, and is got on the reserve: the workbook fails all
// the same, as memory running out. The allocations this executable's code makes are the reserve's
// functions', for the library; `probe` tells that the failed one was the library's.
TEST(SpreadsheetMallocTest, AWorkbookWhoseLibraryRanOutFailsAsMemoryRunningOut) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const void* program = reinterpret_cast<const void*>(&writeWorkbook);
    int failed = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 100000) << "the workbook never ran through";
        LibraryMemory::Reserve probe;
        faults::failMallocFrom(program, n);
        const std::string failure = writeWorkbook(folder.path());
        if (faults::failMallocFrom(nullptr, 0) < n) {
            EXPECT_EQ(failure, "");
            break;
        }
        if (!probe.ranOut()) continue;
        ++failed;
        EXPECT_EQ(failure, "not enough memory") << "allocation " << n;
    }
    EXPECT_GT(failed, 20) << "the library made too few allocations to try";
}

// zlib's allocations (a compressor's or decompressor's state and windows) are its own, through malloc:
// where they fail, from each one on, the workbook fails as memory running out, in every place it tries.
TEST(SpreadsheetMallocTest, ZlibRunningOutFailsAsMemoryRunningOut) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const void* zlib = ::dlsym(RTLD_DEFAULT, "deflateInit2_");
    ASSERT_NE(zlib, nullptr);
    int failed = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 10000) << "the workbook never ran through";
        faults::failMallocFrom(zlib, n, true);
        const std::string failure = writeWorkbook(folder.path());
        if (faults::failMallocFrom(nullptr, 0) < n) {
            EXPECT_EQ(failure, "");
            break;
        }
        ++failed;
        EXPECT_EQ(failure, "not enough memory") << "zlib's allocations from the " << n << "th on";
    }
    EXPECT_GT(failed, 0) << "zlib allocated nothing";
}
