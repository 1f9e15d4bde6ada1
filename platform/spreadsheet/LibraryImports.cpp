#include "platform/spreadsheet/LibraryImports.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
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

// The page of an address, made writable or given back its protection. The entries the dynamic linker
// fills at load time are read-only afterwards where the object asks for it (RELRO); the rest stay
// writable, for the linker's lazy binding.
class WritablePage {
public:
    WritablePage(void* address, bool readOnlyAfter) : readOnlyAfter_(readOnlyAfter) {
        const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        page_ = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1));
        size_ = pageSize;
        writable_ = ::mprotect(page_, size_, PROT_READ | PROT_WRITE) == 0;
    }
    ~WritablePage() {
        if (writable_ && readOnlyAfter_) ::mprotect(page_, size_, PROT_READ);
    }
    WritablePage(const WritablePage&) = delete;
    WritablePage& operator=(const WritablePage&) = delete;
    bool writable() const { return writable_; }

private:
    void* page_ = nullptr;
    std::size_t size_ = 0;
    bool readOnlyAfter_;
    bool writable_ = false;
};

}  // namespace

namespace LibraryImports {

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
    for (void* original : originals) {
        if (original == nullptr) return false;
    }

    const ElfW(Phdr)* relro = object.header(PT_GNU_RELRO);
    const auto readOnlyAfter = [&](void** address) {
        const auto at = reinterpret_cast<ElfW(Addr)>(address);
        return relro != nullptr && at >= object.bias + relro->p_vaddr &&
               at < object.bias + relro->p_vaddr + relro->p_memsz;
    };
    std::vector<std::unique_ptr<WritablePage>> pages;
    pages.reserve(slots.size());
    for (const Slot& slot : slots) {
        pages.push_back(std::make_unique<WritablePage>(slot.address, readOnlyAfter(slot.address)));
        if (!pages.back()->writable()) return false;
    }
    for (std::size_t r = 0; r < redirections.size(); ++r) *redirections[r].original = originals[r];
    for (const Slot& slot : slots) *slot.address = redirections[slot.redirection].replacement;
    return true;
}

}  // namespace LibraryImports
