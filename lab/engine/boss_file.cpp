#include "lab/engine/boss_file.h"

#include <elf.h>
#include <gelf.h>
#include <libelf.h>

#include <cstring>
#include <type_traits>

#include "kit/file_read.h"
#include "lab/engine/printable_name.h"

namespace {

// The kind of library this lab can load: what the compiler built it for.
#if defined(__x86_64__)
constexpr int kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kThisMachine = EM_AARCH64;
#elif defined(__powerpc64__)
constexpr int kThisMachine = EM_PPC64;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr int kThisMachine = EM_RISCV;
#elif defined(__s390x__)
constexpr int kThisMachine = EM_S390;
#elif defined(__loongarch64)
constexpr int kThisMachine = EM_LOONGARCH;
#elif defined(__mips64)
constexpr int kThisMachine = EM_MIPS;
#else
#error "name this machine's ELF e_machine for the boss library check"
#endif
constexpr unsigned char kThisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kThisByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

using NativeShdr = std::conditional_t<kThisClass == ELFCLASS64, Elf64_Shdr, Elf32_Shdr>;

constexpr const char* kIncomplete = "not a complete library (still being written?)";

std::string MachineName(unsigned machine) {
    switch (machine) {
        case EM_X86_64: return "x86-64";
        case EM_386: return "x86 (32-bit)";
        case EM_AARCH64: return "AArch64 (64-bit ARM)";
        case EM_ARM: return "ARM (32-bit)";
        case EM_PPC64: return "PowerPC 64";
        case EM_PPC: return "PowerPC (32-bit)";
        case EM_RISCV: return "RISC-V";
        case EM_S390: return "s390x";
        case EM_LOONGARCH: return "LoongArch";
        case EM_MIPS: return "MIPS";
        case EM_SPARCV9: return "SPARC 64";
        case EM_IA_64: return "IA-64";
        default: return "machine number " + std::to_string(machine);
    }
}

std::string ThisMachineText() {
    return std::string(kThisClass == ELFCLASS64 ? "64-bit " : "32-bit ") + MachineName(kThisMachine);
}

bool Incomplete(std::string* error, const std::string& detail) {
    *error = std::string(kIncomplete) + ": " + detail;
    return false;
}

bool Refuse(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// [offset, offset + size) lies inside a file of `fileSize` bytes, without
// overflowing on hostile numbers.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

std::string PastTheEnd(const std::string& what, std::uint64_t offset, std::uint64_t size,
                       std::uint64_t fileSize) {
    return what + " reaches byte " + std::to_string(offset + size) + " of a " +
           std::to_string(fileSize) + "-byte file";
}

// The table of `count` entries of `entrySize` bytes at `offset`.
bool TableInside(std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize,
                 std::uint64_t fileSize) {
    return count == 0 || (entrySize != 0 && count <= fileSize / entrySize &&
                          Inside(offset, count * entrySize, fileSize));
}

// The identification bytes, checked before libelf sees the file: libelf
// converts a file of the other byte order in place, and the message for a
// foreign file should name what it is.
bool CheckIdentification(const std::vector<char>& bytes, std::string* error) {
    if (bytes.empty()) return Incomplete(error, "the file is empty");
    const std::size_t magicBytes = std::min<std::size_t>(bytes.size(), SELFMAG);
    if (std::memcmp(bytes.data(), ELFMAG, magicBytes) != 0) {
        return Refuse(error, "not a shared library (no ELF header; is it the right file?)");
    }
    if (bytes.size() < EI_NIDENT) return Incomplete(error, "it ends inside its ELF header");
    const auto cls = static_cast<unsigned char>(bytes[EI_CLASS]);
    const auto order = static_cast<unsigned char>(bytes[EI_DATA]);
    if (cls != ELFCLASS32 && cls != ELFCLASS64) return Refuse(error, "a damaged ELF file (unknown class)");
    if (order != ELFDATA2LSB && order != ELFDATA2MSB) {
        return Refuse(error, "a damaged ELF file (unknown byte order)");
    }
    if (cls != kThisClass) {
        return Refuse(error, std::string(cls == ELFCLASS32 ? "a 32-bit" : "a 64-bit") +
                                 " library; the lab loads " + ThisMachineText() + " ones");
    }
    if (order != kThisByteOrder) {
        return Refuse(error, std::string(order == ELFDATA2MSB ? "a big-endian" : "a little-endian") +
                                 " library; the lab loads " + ThisMachineText() + " ones");
    }
    const std::size_t headerBytes = kThisClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (bytes.size() < headerBytes) return Incomplete(error, "it ends inside its ELF header");
    return true;
}

const char* TypeProblem(unsigned type) {
    switch (type) {
        case ET_DYN: return nullptr;
        case ET_EXEC: return "a program, not a shared library: build the boss with -shared";
        case ET_REL: return "an object file (.o), not a shared library: link it with -shared";
        case ET_CORE: return "a core dump, not a shared library";
        default: return "not a shared library (an ELF file of an unknown type)";
    }
}

// The checks on a file that libelf has opened.
bool CheckElf(Elf* elf, const std::vector<char>& bytes, std::string* error) {
    const std::uint64_t fileSize = bytes.size();
    GElf_Ehdr header;
    if (!gelf_getehdr(elf, &header)) return Incomplete(error, "its ELF header does not read");
    if (header.e_machine != kThisMachine) {
        return Refuse(error, "a library for " + MachineName(header.e_machine) + ", not for " +
                                 MachineName(kThisMachine) + " (this machine)");
    }
    if (const char* problem = TypeProblem(header.e_type)) return Refuse(error, problem);

    const std::uint64_t phEntry = gelf_fsize(elf, ELF_T_PHDR, 1, EV_CURRENT);
    const std::uint64_t shEntry = gelf_fsize(elf, ELF_T_SHDR, 1, EV_CURRENT);
    if (header.e_phnum > 0 && header.e_phentsize != phEntry) {
        return Refuse(error, "a damaged ELF file (program header size " +
                                 std::to_string(header.e_phentsize) + ")");
    }
    if (header.e_shoff != 0 && header.e_shentsize != shEntry) {
        return Refuse(error, "a damaged ELF file (section header size " +
                                 std::to_string(header.e_shentsize) + ")");
    }
    // The counts as the header gives them: libelf quietly takes a table
    // that runs past the file's end as empty. Counts too large for the
    // header live in section 0.
    std::uint64_t programHeaders = header.e_phnum;
    std::uint64_t sections = header.e_shnum;
    if (header.e_shoff != 0 && (sections == 0 || programHeaders == PN_XNUM)) {
        if (!Inside(header.e_shoff, shEntry, fileSize)) {
            return Incomplete(error, PastTheEnd("the section header table", header.e_shoff, shEntry, fileSize));
        }
        NativeShdr first;
        std::memcpy(&first, bytes.data() + header.e_shoff, sizeof first);
        if (sections == 0) sections = first.sh_size;
        if (programHeaders == PN_XNUM) programHeaders = first.sh_info;
    }
    if (!TableInside(header.e_phoff, programHeaders, phEntry, fileSize)) {
        return Incomplete(error, PastTheEnd("the program header table", header.e_phoff,
                                            programHeaders * phEntry, fileSize));
    }
    if (!TableInside(header.e_shoff, sections, shEntry, fileSize)) {
        return Incomplete(error, PastTheEnd("the section header table", header.e_shoff,
                                            sections * shEntry, fileSize));
    }
    if (programHeaders == 0) return Refuse(error, "a shared library without program headers: not loadable");

    bool dynamic = false;
    for (std::size_t i = 0; i < programHeaders; ++i) {
        GElf_Phdr segment;
        if (!gelf_getphdr(elf, static_cast<int>(i), &segment)) {
            return Incomplete(error, "program header " + std::to_string(i) + " does not read");
        }
        if (segment.p_type == PT_DYNAMIC) dynamic = true;
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            !Inside(segment.p_offset, segment.p_filesz, fileSize)) {
            return Incomplete(error, PastTheEnd("segment " + std::to_string(i), segment.p_offset,
                                                segment.p_filesz, fileSize));
        }
    }
    if (!dynamic) return Refuse(error, "an ELF file without a dynamic section: not a shared library");

    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
        GElf_Shdr info;
        if (!gelf_getshdr(section, &info)) return Incomplete(error, "a section header does not read");
        if (info.sh_type == SHT_NOBITS) continue;  // .bss and the like take no file bytes
        if (!Inside(info.sh_offset, info.sh_size, fileSize)) {
            return Incomplete(error, PastTheEnd("section " + std::to_string(elf_ndxscn(section)),
                                                info.sh_offset, info.sh_size, fileSize));
        }
    }
    return true;
}

}  // namespace

bool ReadBossFile(const std::string& path, std::vector<char>* bytes, std::string* error) {
    KitFileError why;
    if (!KitReadRegularFile(path.c_str(), kMaxBossFileBytes, bytes, &why)) {
        *error = PrintableName(path) + ": " + KitFileErrorText(why);
        return false;
    }
    return true;
}

bool CheckCompleteSharedObject(const std::vector<char>& bytes, std::string* error) {
    if (!CheckIdentification(bytes, error)) return false;
    if (elf_version(EV_CURRENT) == EV_NONE) return Refuse(error, "libelf is out of date");
    // The identification is this machine's own byte order, so libelf reads
    // the image where it is and writes nothing into it.
    Elf* elf = elf_memory(const_cast<char*>(bytes.data()), bytes.size());
    if (!elf) return Incomplete(error, std::string("libelf: ") + elf_errmsg(-1));
    const bool complete = elf_kind(elf) == ELF_K_ELF
                              ? CheckElf(elf, bytes, error)
                              : Refuse(error, "not a shared library (no ELF header)");
    elf_end(elf);
    return complete;
}

bool ReadCompleteBossFile(const std::string& path, std::vector<char>* bytes, std::string* error) {
    if (!ReadBossFile(path, bytes, error)) return false;
    std::string why;
    if (!CheckCompleteSharedObject(*bytes, &why)) {
        *error = PrintableName(path) + ": " + why;
        return false;
    }
    return true;
}
