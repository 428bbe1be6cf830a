#include "lab/host/exit_hook.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "lab/engine/boss_library.h"

namespace {

bool IsExitFunction(const char* name) {
    for (const char* exit : {"exit", "_exit", "_Exit", "quick_exit"}) {
        if (std::strcmp(name, exit) == 0) return true;
    }
    return false;
}

// The library's read-only-after-relocation range (PT_GNU_RELRO), where its
// references lie once resolved; found by its load address.
struct Relro {
    std::uintptr_t base;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

int FindRelro(dl_phdr_info* info, size_t, void* data) {
    auto* relro = static_cast<Relro*>(data);
    if (info->dlpi_addr != relro->base) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_GNU_RELRO) continue;
        relro->start = info->dlpi_addr + header.p_vaddr;
        relro->end = relro->start + header.p_memsz;
    }
    return 1;
}

// A dynamic entry's address: glibc has added the load bias to most of them
// in place; an entry below the bias has not had it added.
std::uintptr_t DynamicAddress(const ElfW(Dyn)& entry, std::uintptr_t base) {
    const std::uintptr_t value = entry.d_un.d_ptr;
    return value < base ? value + base : value;
}

bool WriteSlot(std::uintptr_t slot, std::uintptr_t value, const Relro& relro) {
    const bool readOnly = slot >= relro.start && slot < relro.end;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(slot & ~(page - 1));
    if (readOnly && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
    std::memcpy(reinterpret_cast<void*>(slot), &value, sizeof value);
    if (readOnly) mprotect(start, page, PROT_READ);
    return true;
}

}  // namespace

int RedirectBossExit(const BossLibrary* library, void (*replacement)(int status), std::string* error) {
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library->handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        *error = "the boss library's link map cannot be read";
        return 0;
    }
    const auto base = static_cast<std::uintptr_t>(map->l_addr);
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    std::size_t sizes[2] = {0, 0};
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
            case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(DynamicAddress(*entry, base)); break;
            case DT_PLTRELSZ: sizes[0] = entry->d_un.d_val; break;
            case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(DynamicAddress(*entry, base)); break;
            case DT_RELASZ: sizes[1] = entry->d_un.d_val; break;
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(DynamicAddress(*entry, base)); break;
            case DT_STRTAB: names = reinterpret_cast<const char*>(DynamicAddress(*entry, base)); break;
            default: break;
        }
    }
    if (symbols == nullptr || names == nullptr) {
        *error = "the boss library has no dynamic symbols";
        return 0;
    }
    Relro relro{base};
    dl_iterate_phdr(FindRelro, &relro);
    int changed = 0;
    for (int t = 0; t < 2; ++t) {
        if (tables[t] == nullptr) continue;
        for (std::size_t i = 0; i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& relocation = tables[t][i];
            const auto type = ELF64_R_TYPE(relocation.r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            const ElfW(Sym)& symbol = symbols[ELF64_R_SYM(relocation.r_info)];
            if (symbol.st_shndx != SHN_UNDEF || !IsExitFunction(names + symbol.st_name)) continue;
            if (!WriteSlot(base + relocation.r_offset, reinterpret_cast<std::uintptr_t>(replacement), relro)) {
                *error = "a reference to an exit function cannot be changed";
                continue;
            }
            ++changed;
        }
    }
    return changed;
}
