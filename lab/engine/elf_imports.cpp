#include "lab/engine/elf_imports.h"

#include <cxxabi.h>
#include <elf.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// The functions of the C library whose results are not pinned down to the
// last bit. IEEE 754 requires sqrt, fma, floor, fmod and the like to be
// exact, so every library agrees on them; the transcendental functions below
// are only "close": glibc has replaced its exp, log and pow and its float
// sine and cosine with new code in recent years, and musl and other systems
// have their own. One position off by one unit is enough for a replay to
// part ways. Besides the seven everyone reaches for, the inverse and
// hyperbolic trigonometry, the other exponentials and logarithms, the cube
// root, hypot, sincos (which the compiler makes of a sin and a cos of one
// angle) and the error and gamma functions are just as loose.
const char* const kLooseMath[] = {
    "sin",   "cos",   "tan",   "sincos", "asin",  "acos",   "atan",   "atan2",
    "sinh",  "cosh",  "tanh",  "asinh",  "acosh", "atanh",  "exp",    "exp2",
    "exp10", "expm1", "log",   "log2",   "log10", "log1p",  "pow",    "cbrt",
    "hypot", "erf",   "erfc",  "tgamma", "lgamma",
};

const char* const kClockFunctions[] = {
    "clock", "time", "gettimeofday", "clock_gettime", "ftime", "timespec_get",
};

const char* const kRandomFunctions[] = {
    "rand",    "rand_r",  "random",  "srand",  "srandom", "drand48",    "erand48",
    "lrand48", "nrand48", "mrand48", "jrand48", "srand48", "seed48",    "lcong48",
    "arc4random", "arc4random_uniform", "arc4random_buf", "getrandom", "getentropy",
};

template <std::size_t N> bool Listed(const char* const (&names)[N], const std::string& name) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// sin, sinf and sinl alike.
bool LooseMath(const std::string& name) {
    if (Listed(kLooseMath, name)) return true;
    const char last = name.empty() ? '\0' : name.back();
    return (last == 'f' || last == 'l') && Listed(kLooseMath, name.substr(0, name.size() - 1));
}

// The name as the author wrote it: libstdc++'s clocks live in an inline
// namespace _V2 that no source mentions.
std::string Demangle(const std::string& name) {
    if (name.rfind("_Z", 0) != 0) return name;
    int status = 0;
    char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !readable) return name;
    std::string result(readable);
    std::free(readable);
    for (std::size_t at; (at = result.find("::_V2::")) != std::string::npos;) result.erase(at, 5);
    return result;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The readable name is what decides for C++: std::chrono's clocks
// (steady_clock, system_clock and high_resolution_clock, which is one of
// them) and std::random_device.
bool ReadsTheClock(const std::string& name, const std::string& readable) {
    return Listed(kClockFunctions, name) ||
           (readable.rfind("std::chrono::", 0) == 0 && EndsWith(readable, "::now()"));
}

bool TakesRandomNumbers(const std::string& name, const std::string& readable) {
    return Listed(kRandomFunctions, name) || readable.rfind("std::random_device::", 0) == 0;
}

struct RiskText {
    const char* why;
    const char* instead;
};

const RiskText kRiskTexts[] = {
    {"their results may differ in the last bit under another C library version",
     "compute in fixed point, as the sample boss's bosses/quorvane/fixed_trig.h does"},
    {"the clock reads differently every run", "count frames instead"},
    {"another C library, or another seed, gives another sequence",
     "use a generator of your own with a fixed seed, as bosses/quorvane/rng.h does"},
};

// The bytes are this machine's class and byte order, so libelf reads them
// where they are.
bool NativeElf(const std::vector<char>& bytes) {
    return bytes.size() >= EI_NIDENT && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0 &&
           bytes[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
           bytes[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
}

}  // namespace

std::vector<std::string> ListImportedFunctions(const std::vector<char>& elfBytes) {
    std::vector<std::string> imports;
    if (!NativeElf(elfBytes) || elf_version(EV_CURRENT) == EV_NONE) return imports;
    Elf* elf = elf_memory(const_cast<char*>(elfBytes.data()), elfBytes.size());
    if (!elf) return imports;
    std::set<std::string> seen;
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
        GElf_Shdr info;
        if (!gelf_getshdr(section, &info) || info.sh_type != SHT_DYNSYM) continue;
        // libelf checks the section's bytes against the file and the names
        // against their string table.
        Elf_Data* data = elf_getdata(section, nullptr);
        if (!data || info.sh_entsize == 0) continue;
        const std::size_t count = data->d_size / gelf_fsize(elf, ELF_T_SYM, 1, EV_CURRENT);
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Sym symbol;
            if (!gelf_getsym(data, static_cast<int>(i), &symbol) || symbol.st_shndx != SHN_UNDEF) continue;
            const int type = GELF_ST_TYPE(symbol.st_info);
            if (type != STT_FUNC && type != STT_NOTYPE && type != STT_GNU_IFUNC) continue;
            const char* name = elf_strptr(elf, info.sh_link, symbol.st_name);
            if (!name || !*name || !seen.insert(name).second) continue;
            imports.emplace_back(name);
        }
    }
    elf_end(elf);
    return imports;
}

std::vector<PortabilityWarning> FindPortabilityRisks(const std::vector<std::string>& imports) {
    std::vector<PortabilityWarning> warnings;
    const PortabilityRisk order[] = {PortabilityRisk::kFloatingPoint, PortabilityRisk::kClock,
                                     PortabilityRisk::kRandom};
    for (PortabilityRisk risk : order) {
        PortabilityWarning warning{risk, {}};
        for (const std::string& name : imports) {
            const std::string readable = Demangle(name);
            const bool risky = risk == PortabilityRisk::kFloatingPoint ? LooseMath(name)
                               : risk == PortabilityRisk::kClock      ? ReadsTheClock(name, readable)
                                                                      : TakesRandomNumbers(name, readable);
            if (risky) warning.functions.push_back(readable);
        }
        if (!warning.functions.empty()) warnings.push_back(std::move(warning));
    }
    return warnings;
}

std::string DescribePortabilityRisks(const std::vector<PortabilityWarning>& warnings) {
    std::string text;
    for (const PortabilityWarning& warning : warnings) {
        const RiskText& risk = kRiskTexts[static_cast<int>(warning.risk)];
        if (!text.empty()) text += "; ";
        for (std::size_t i = 0; i < warning.functions.size(); ++i) {
            text += (i == 0 ? "" : ", ") + warning.functions[i];
        }
        text += std::string(" (") + risk.why + ": " + risk.instead + ")";
    }
    return text;
}
