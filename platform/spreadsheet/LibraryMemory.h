#pragma once

// The spreadsheet library and the zip code it packs with take their memory from the C library's
// allocator, and a few of their allocations are written through without a check (an XML attribute of a
// row, a zip entry's header): where one of those fails, the process would end. Their allocations come
// here instead. While a workbook is being written, a reserve of address space is held for them; an
// allocation that fails gives the reserve up and is tried once more, so that the library gets through
// the call it is in, and the workbook then fails as memory running out. The reserve is address space
// only (no page of it is ever touched), which is what an address-space limit counts.

#include <cstddef>
#include <cstdint>

namespace LibraryMemory {

// What the library's calls of malloc, calloc and realloc reach.
void* allocate(std::size_t size);
void* allocateZeroed(std::size_t count, std::size_t size);
void* reallocate(void* block, std::size_t size);

// Held for the life of each workbook: takes the reserve where none is held (raising std::bad_alloc
// where not even that can be had), and lets it go with the last workbook.
class Reserve {
public:
    Reserve();
    ~Reserve();
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    // Whether an allocation of the library's failed since this reserve was taken, whether or not
    // the second try got it.
    bool ranOut() const noexcept;

private:
    std::uint64_t failuresBefore_;
};

}  // namespace LibraryMemory
