#include "platform/spreadsheet/LibraryImports.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The two kinds of table entry that hold the address of another object's function: one the library
// calls through, and one it reads the address from (where it takes the function's address, or was
// built to call without the lazy table).
#if defined(__x86_64__)
constexpr std::uint32_t kCallEntry = R_X86_64_JUMP_SLOT;
constexpr std::uint32_t kAddressEntry = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr std::uint32_t kCallEntry = R_AARCH64_JUMP_SLOT;
constexpr std::uint32_t kAddressEntry = R_AARCH64_GLOB_DAT;
#else
#error "LibraryImports knows the relocations of x86-64 and 64-bit ARM only"
#endif

// A loaded object as the dynamic linker describes it.
struct LoadedObject {
    ElfW(Addr) wanted = 0;  // an address inside it
    ElfW(Addr) bias = 0;    // what its addresses are moved by
    const ElfW(Phdr) * headers = nullptr;
    ElfW(Half) headerCount = 0;
    bool found = false;

    bool holds(ElfW(Addr) address) const {
        for (ElfW(Half) i = 0; i < headerCount; ++i) {
            const ElfW(Phdr)& header = headers[i];
            if (header.p_type == PT_LOAD && address >= bias + header.p_vaddr &&
                address < bias + header.p_vaddr + header.p_memsz)
                return true;
        }
        return false;
    }

    const ElfW(Phdr) * header(ElfW(Word) type) const {
        for (ElfW(Half) i = 0; i < headerCount; ++i) {
            if (headers[i].p_type == type) return &headers[i];
        }
        return nullptr;
    }
};

int findObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* object = static_cast<LoadedObject*>(data);
    object->bias = info->dlpi_addr;
    object->headers = info->dlpi_phdr;
    object->headerCount = info->dlpi_phnum;
    object->found = object->holds(object->wanted);
    return object->found ? 1 : 0;
}

// The tables that name the object's imports and say where their addresses are kept.
struct ImportTables {
    const ElfW(Sym) * symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela) * callEntries = nullptr;
    std::size_t callBytes = 0;
    bool callEntriesAreRela = true;
    const ElfW(Rela) * addressEntries = nullptr;
    std::size_t addressBytes = 0;
};

ImportTables tablesOf(const LoadedObject& object, const ElfW(Phdr) & dynamicHeader) {
    // Depending on the system, the dynamic linker has moved these addresses by the bias in place, or
    // left them as the file gives them.
    const auto at = [&object](ElfW(Addr) address) {
        return address < object.bias ? address + object.bias : address;
    };
    ImportTables tables;
    const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.bias + dynamicHeader.p_vaddr);
    for (; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
            case DT_SYMTAB:
                tables.symbols = reinterpret_cast<const ElfW(Sym)*>(at(entry->d_un.d_ptr));
                break;
            case DT_STRTAB:
                tables.names = reinterpret_cast<const char*>(at(entry->d_un.d_ptr));
                break;
            case DT_JMPREL:
                tables.callEntries = reinterpret_cast<const ElfW(Rela)*>(at(entry->d_un.d_ptr));
                break;
            case DT_PLTRELSZ:
                tables.callBytes = entry->d_un.d_val;
                break;
            case DT_PLTREL:
                tables.callEntriesAreRela = entry->d_un.d_val == DT_RELA;
                break;
            case DT_RELA:
                tables.addressEntries = reinterpret_cast<const ElfW(Rela)*>(at(entry->d_un.d_ptr));
                break;
            case DT_RELASZ:
                tables.addressBytes = entry->d_un.d_val;
                break;
            default:
                break;
        }
    }
    return tables;
}

struct Slot {
    void** address;
    std::size_t redirection;
};

// Every table entry of the named imports, in the order the tables give them.
void collectSlots(const LoadedObject& object, const ImportTables& tables, const ElfW(Rela) * entries,
                  std::size_t bytes, std::span<LibraryImports::Redirection> redirections,
                  std::vector<Slot>& slots) {
    if (entries == nullptr) return;
    for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& entry = entries[i];
        const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(entry.r_info));
        if (type != kCallEntry && type != kAddressEntry) continue;
        const char* name = tables.names + tables.symbols[ELF64_R_SYM(entry.r_info)].st_name;
        for (std::size_t r = 0; r < redirections.size(); ++r) {
            if (std::strcmp(name, redirections[r].name) == 0)
                slots.push_back({reinterpret_cast<void**>(object.bias + entry.r_offset), r});
        }
    }
}

// The mappings of this process as the system lists them, in address order; empty when the list cannot
// be read.
std::vector<LibraryImports::PageRange> currentMappings() {
    std::vector<LibraryImports::PageRange> mappings;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return mappings;
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t size = ::read(fd, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) {
            if (size < 0) text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(size));
    }
    ::close(fd);
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (const auto mapping = LibraryImports::mappingOf(rest.substr(0, end))) mappings.push_back(*mapping);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return mappings;
}

// Gives each range its protection; false when one could not be given (the rest are given all the same).
bool protect(const std::vector<LibraryImports::PageRange>& ranges) {
    bool all = true;
    for (const LibraryImports::PageRange& range : ranges) {
        if (::mprotect(reinterpret_cast<void*>(range.start), range.end - range.start, range.protection) != 0)
            all = false;
    }
    return all;
}

std::optional<std::uintptr_t> hexadecimal(std::string_view text) {
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// What each redirection's entries reach now: null for a name the object does not import.
std::vector<void*> originalsOf(const LoadedObject& object, const std::vector<Slot>& slots,
                               std::span<const LibraryImports::Redirection> redirections) {
    std::vector<void*> originals(redirections.size(), nullptr);
    for (const Slot& slot : slots) {
        if (originals[slot.redirection] != nullptr) continue;
        // An entry the linker has not bound yet leads back into the object itself; the function it
        // will be bound to is the one the whole program's lookup gives.
        void* current = *slot.address;
        if (object.holds(reinterpret_cast<ElfW(Addr)>(current)))
            current = ::dlsym(RTLD_DEFAULT, redirections[slot.redirection].name);
        originals[slot.redirection] = current;
    }
    return originals;
}

// Points every entry at its replacement, each page made writable for the moment and given back the
// protection the system's list of mappings shows for it. False, with nothing changed, when a page's
// protection is unknown or cannot be changed.
bool pointEntries(const std::vector<Slot>& slots, std::span<const LibraryImports::Redirection> redirections) {
    if (slots.empty()) return true;
    std::vector<std::uintptr_t> entries;
    entries.reserve(slots.size());
    for (const Slot& slot : slots) entries.push_back(reinterpret_cast<std::uintptr_t>(slot.address));
    const auto plan = LibraryImports::protectionPlan(
        entries, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), currentMappings());
    if (!plan) return false;
    if (!protect(plan->open)) {
        protect(plan->restore);
        return false;
    }
    for (const Slot& slot : slots) *slot.address = redirections[slot.redirection].replacement;
    // Taking a right away does not fail where giving it succeeded; should it all the same, the pages
    // stay writable, which costs the library nothing.
    protect(plan->restore);
    return true;
}

}  // namespace

namespace LibraryImports {

std::optional<PageRange> mappingOf(std::string_view line) {
    // "start-end perms offset device inode path"
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space ||
        line.size() < space + 5)
        return std::nullopt;
    const auto start = hexadecimal(line.substr(0, dash));
    const auto end = hexadecimal(line.substr(dash + 1, space - dash - 1));
    if (!start || !end || *end <= *start) return std::nullopt;
    const std::string_view perms = line.substr(space + 1, 4);
    int protection = PROT_NONE;
    if (perms[0] == 'r') protection |= PROT_READ;
    if (perms[1] == 'w') protection |= PROT_WRITE;
    if (perms[2] == 'x') protection |= PROT_EXEC;
    return PageRange{*start, *end, protection};
}

std::optional<ProtectionPlan> protectionPlan(std::span<const std::uintptr_t> entries, std::size_t pageSize,
                                             std::span<const PageRange> mappings) {
    if (pageSize == 0 || (pageSize & (pageSize - 1)) != 0) return std::nullopt;
    std::vector<std::uintptr_t> pages;
    pages.reserve(entries.size());
    for (const std::uintptr_t entry : entries) pages.push_back(entry & ~(std::uintptr_t{pageSize} - 1));
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());

    ProtectionPlan plan;
    for (const std::uintptr_t page : pages) {
        const auto holding = std::find_if(mappings.begin(), mappings.end(), [&](const PageRange& mapping) {
            return mapping.start <= page && page + pageSize <= mapping.end;
        });
        if (holding == mappings.end()) return std::nullopt;
        const int found = holding->protection;
        if ((found & PROT_WRITE) != 0) continue;
        // The next page of a range alike goes into that range.
        if (!plan.restore.empty() && plan.restore.back().end == page &&
            plan.restore.back().protection == found) {
            plan.restore.back().end += pageSize;
            plan.open.back().end += pageSize;
            continue;
        }
        plan.restore.push_back({page, page + pageSize, found});
        plan.open.push_back({page, page + pageSize, found | PROT_WRITE});
    }
    return plan;
}

bool redirect(const void* inLibrary, std::span<Redirection> redirections) {
    LoadedObject object;
    object.wanted = reinterpret_cast<ElfW(Addr)>(inLibrary);
    ::dl_iterate_phdr(findObject, &object);
    const ElfW(Phdr)* dynamicHeader = object.found ? object.header(PT_DYNAMIC) : nullptr;
    if (dynamicHeader == nullptr) return false;
    const ImportTables tables = tablesOf(object, *dynamicHeader);
    if (tables.symbols == nullptr || tables.names == nullptr || !tables.callEntriesAreRela) return false;

    std::vector<Slot> slots;
    collectSlots(object, tables, tables.callEntries, tables.callBytes, redirections, slots);
    collectSlots(object, tables, tables.addressEntries, tables.addressBytes, redirections, slots);
    const std::vector<void*> originals = originalsOf(object, slots, redirections);
    for (std::size_t r = 0; r < redirections.size(); ++r) {
        const bool imported =
            std::any_of(slots.begin(), slots.end(), [r](const Slot& slot) { return slot.redirection == r; });
        if (imported && originals[r] == nullptr) return false;
        if (!imported && redirections[r].required) return false;
    }
    // Known before the first redirected call can need them.
    for (std::size_t r = 0; r < redirections.size(); ++r) {
        if (originals[r] != nullptr) *redirections[r].original = originals[r];
    }
    return pointEntries(slots, redirections);
}

}  // namespace LibraryImports
