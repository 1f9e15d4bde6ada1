// The page arithmetic of redirecting a library's imports: which pages are made writable for the change
// and what each is given back, for the page sizes of the machines the program runs on.
#include "platform/spreadsheet/LibraryImports.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <sys/mman.h>

using LibraryImports::PageRange;
using LibraryImports::protectionPlan;

namespace LibraryImports {
inline void PrintTo(const PageRange& range, std::ostream* os) {
    *os << std::hex << "{" << range.start << "-" << range.end << " " << range.protection << "}";
}
}  // namespace LibraryImports

namespace {

constexpr int kRead = PROT_READ;
constexpr int kReadWrite = PROT_READ | PROT_WRITE;

}  // namespace

// A line of /proc/self/maps gives its range and protection; anything else is no mapping.
TEST(LibraryImportsTest, ReadsTheSystemsListOfMappings) {
    EXPECT_EQ(LibraryImports::mappingOf("7f12a000-7f12b000 r--p 00024000 08:01 1234    /usr/lib/libx.so"),
              (PageRange{0x7f12a000, 0x7f12b000, kRead}));
    EXPECT_EQ(LibraryImports::mappingOf("7f12b000-7f12d000 rw-p 00025000 08:01 1234    /usr/lib/libx.so"),
              (PageRange{0x7f12b000, 0x7f12d000, kReadWrite}));
    EXPECT_EQ(LibraryImports::mappingOf("ffffff600000-ffffff601000 --xp 00000000 00:00 0  [vsyscall]"),
              (PageRange{0xffffff600000, 0xffffff601000, PROT_EXEC}));
    EXPECT_EQ(LibraryImports::mappingOf("55d0c000-55d0e000 r-xp 00000000 00:00 0"),
              (PageRange{0x55d0c000, 0x55d0e000, PROT_READ | PROT_EXEC}));
    EXPECT_FALSE(LibraryImports::mappingOf(""));
    EXPECT_FALSE(LibraryImports::mappingOf("7f12a000-7f12b000"));
    EXPECT_FALSE(LibraryImports::mappingOf("7f12b000-7f12a000 r--p 0 0:0 0"));
    EXPECT_FALSE(LibraryImports::mappingOf("zz-7f12b000 r--p 0 0:0 0"));
}

// The dynamic linker makes read-only only the pages wholly inside the range the object asks for, so
// with large pages the last page of import entries may also hold writable data, and stays writable: it
// is neither opened nor closed. The read-only pages before it are opened and given back as they were.
// For each page size, the same layout scaled: a read-only page, the page where the read-only range
// ends among writable data, and the lazily bound entries on writable pages after it.
TEST(LibraryImportsTest, EachPageGetsBackExactlyTheProtectionItHad) {
    for (const std::uintptr_t page : {std::uintptr_t{4096}, std::uintptr_t{16384}, std::uintptr_t{65536}}) {
        SCOPED_TRACE(page);
        const std::uintptr_t base = 0x7f0000000000;
        const std::vector<PageRange> mappings = {
            {base, base + 4 * page, PROT_READ | PROT_EXEC},  // code
            {base + 4 * page, base + 6 * page, kRead},       // read-only after relocation
            {base + 6 * page, base + 8 * page, kReadWrite},  // its partial last page, and data
        };
        const std::vector<std::uintptr_t> entries = {
            base + 5 * page + 8,        // read-only
            base + 4 * page + 16,       // read-only, the page before: one range with it
            base + 5 * page + 24,       // the same page again: no second change
            base + 6 * page + 8,        // writable: shares its page with data the library writes
            base + 7 * page + page / 2  // writable, lazily bound
        };
        const auto plan = protectionPlan(entries, static_cast<std::size_t>(page), mappings);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->open, (std::vector<PageRange>{{base + 4 * page, base + 6 * page, kReadWrite}}));
        EXPECT_EQ(plan->restore, (std::vector<PageRange>{{base + 4 * page, base + 6 * page, kRead}}));
    }
}

// Pages that are apart, or alike in place but not in protection, are separate changes; a page's other
// bits (execute) are kept while it is writable and given back with it.
TEST(LibraryImportsTest, PagesApartOrUnlikeAreChangedEachOnItsOwn) {
    for (const std::uintptr_t page : {std::uintptr_t{4096}, std::uintptr_t{16384}, std::uintptr_t{65536}}) {
        SCOPED_TRACE(page);
        const std::uintptr_t base = 0x5500000000;
        const std::vector<PageRange> mappings = {
            {base, base + page, kRead},
            {base + page, base + 2 * page, PROT_READ | PROT_EXEC},
            {base + 2 * page, base + 3 * page, kReadWrite},
            {base + 3 * page, base + 4 * page, kRead},
        };
        const std::vector<std::uintptr_t> entries = {base + 3 * page, base + page + 8, base + 8};
        const auto plan = protectionPlan(entries, static_cast<std::size_t>(page), mappings);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->open, (std::vector<PageRange>{{base, base + page, kReadWrite},
                                                      {base + page, base + 2 * page, kReadWrite | PROT_EXEC},
                                                      {base + 3 * page, base + 4 * page, kReadWrite}}));
        EXPECT_EQ(plan->restore,
                  (std::vector<PageRange>{{base, base + page, kRead},
                                          {base + page, base + 2 * page, PROT_READ | PROT_EXEC},
                                          {base + 3 * page, base + 4 * page, kRead}}));
    }
}

// Entries all on writable pages need no change at all.
TEST(LibraryImportsTest, WritablePagesAreLeftAlone) {
    const std::vector<PageRange> mappings = {{0x10000, 0x30000, kReadWrite}};
    const std::vector<std::uintptr_t> entries = {0x10008, 0x2fff8};
    for (const std::size_t page : {std::size_t{4096}, std::size_t{16384}, std::size_t{65536}}) {
        const auto plan = protectionPlan(entries, page, mappings);
        ASSERT_TRUE(plan);
        EXPECT_TRUE(plan->open.empty());
        EXPECT_TRUE(plan->restore.empty());
    }
}

// A page whose protection is not known (outside every mapping, or across two of them at a larger page
// size than the mappings were made for) stops the change, and so does a page size that is none.
TEST(LibraryImportsTest, APageOfUnknownProtectionStopsTheChange) {
    const std::vector<PageRange> mappings = {{0x10000, 0x14000, kRead}, {0x14000, 0x20000, kReadWrite}};
    const std::vector<std::uintptr_t> outside = {0x20008};
    EXPECT_FALSE(protectionPlan(outside, 4096, mappings));
    const std::vector<std::uintptr_t> across = {0x10008};  // the 64 KiB page 0x10000 spans both
    EXPECT_FALSE(protectionPlan(across, 65536, mappings));
    EXPECT_TRUE(protectionPlan(across, 16384, mappings));
    EXPECT_FALSE(protectionPlan(across, 3000, mappings));
}

// A redirection in this process leaves every page of the library's mappings as it found it, as the
// system lists them: the pages the dynamic linker made read-only are read-only again, and the writable
// ones writable. The library's calls of strtol() are redirected to a function that calls the same.
namespace {

long (*originalStrtol)(const char*, char**, int) = nullptr;
int strtolCalls = 0;

long countedStrtol(const char* text, char** end, int base) {
    ++strtolCalls;
    return originalStrtol(text, end, base);
}

// The spreadsheet library's mappings as /proc/self/maps gives them.
std::vector<std::string> libraryMappings() {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libxlsxwriter") != std::string::npos) found.push_back(line);
    }
    return found;
}

}  // namespace

TEST(LibraryImportsTest, ARedirectionLeavesTheLibrarysPagesAsItFoundThem) {
    const std::vector<std::string> before = libraryMappings();
    ASSERT_FALSE(before.empty());
    LibraryImports::Redirection redirections[] = {
        {"strtol", reinterpret_cast<void*>(&countedStrtol), reinterpret_cast<void**>(&originalStrtol)},
        {"no_such_function_tq", reinterpret_cast<void*>(&countedStrtol), nullptr, false},
    };
    ASSERT_TRUE(LibraryImports::redirect(reinterpret_cast<const void*>(&workbook_new), redirections));
    EXPECT_EQ(libraryMappings(), before);
    ASSERT_NE(originalStrtol, nullptr);

    // The library's own call of strtol (reading the row of a cell's name) reaches the redirection.
    const int calls = strtolCalls;
    EXPECT_EQ(lxw_name_to_row("B12"), 11u);
    EXPECT_GT(strtolCalls, calls);

    // A name the library does not import, when it is required, stops the redirection.
    void* unused = nullptr;
    LibraryImports::Redirection required[] = {
        {"no_such_function_tq", reinterpret_cast<void*>(&countedStrtol), &unused},
    };
    EXPECT_FALSE(LibraryImports::redirect(reinterpret_cast<const void*>(&workbook_new), required));
    EXPECT_EQ(libraryMappings(), before);
}
