#pragma once

// Standing between one shared library and the functions it takes from others. A library's calls of
// another's functions go through its own table of their addresses, which the dynamic linker fills as it
// loads it; an entry of that table pointed elsewhere reaches a function of ours in place of the one the
// library asked for, for the calls of that library alone. The program's own calls and every other
// library's are not touched.
//
// Made for ELF objects on the machines the program is built for (x86-64 and 64-bit ARM), whatever their
// page size (4, 16 or 64 KiB).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace LibraryImports {

struct Redirection {
    const char* name;   // the function as the library imports it: "fwrite"
    void* replacement;  // what the library's calls of it reach from now on
    void** original;    // set to what they reached until now; left alone where the name is not imported
    // Whether the library must import it. One that is not required is redirected where the library
    // imports it and passed over where it does not (builds of one library differ in which of two
    // spellings of a function they import: fprintf or __fprintf_chk).
    bool required = true;
};

// Points the calls that the shared object holding `inLibrary` makes to each named function at its
// replacement. Returns false, and changes none of the object's entries, when the object's tables or the
// protection of their pages cannot be read, or a required name is not among its imports.
bool redirect(const void* inLibrary, std::span<Redirection> redirections);

// ---- the pages of the redirected entries ----
// The entries sit on pages that the dynamic linker may have made read-only once it filled them (where
// the object asks for it), and that may hold other data too: with 16 or 64 KiB pages, a page can be
// partly in the read-only range and partly writable data, which the linker then leaves writable. Each
// page is made writable for the moment of the change and given back exactly the protection it had, as
// the system's list of mappings shows it.

// A range of whole pages and its protection (PROT_READ, PROT_WRITE, PROT_EXEC).
struct PageRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;  // one past the last byte
    int protection = 0;
    bool operator==(const PageRange&) const = default;
};

// One line of /proc/self/maps ("7f12a000-7f12b000 r--p 00024000 08:01 1234 /usr/lib/libx.so"), or none
// when the line is not one.
std::optional<PageRange> mappingOf(std::string_view line);

// The protection changes around a change of the entries at `entries`: `open` makes each page that holds
// one writable, keeping its other bits, and `restore` gives those pages back what they had. A page that
// is writable already is in neither. Adjacent pages alike are one range. pageSize: a power of two.
struct ProtectionPlan {
    std::vector<PageRange> open;
    std::vector<PageRange> restore;
};
// None when a page of an entry is not wholly inside one of the `mappings` (its protection is unknown).
std::optional<ProtectionPlan> protectionPlan(std::span<const std::uintptr_t> entries, std::size_t pageSize,
                                             std::span<const PageRange> mappings);

}  // namespace LibraryImports
