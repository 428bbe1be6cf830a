#include "lab/debug/process_modules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

std::string_view WithoutDeletedSuffix(std::string_view name) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() >= kDeleted.size() && name.substr(name.size() - kDeleted.size()) == kDeleted)
        name.remove_suffix(kDeleted.size());
    return name;
}

// The kernel appends " (deleted)" to a memfd's name in the maps; accept the
// name with or without it on either side.
bool IsBossMapping(const BossImage& boss, const char* moduleName) {
    return moduleName && !boss.mappingName.empty() &&
           WithoutDeletedSuffix(moduleName) == WithoutDeletedSuffix(boss.mappingName);
}

int FindElf(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base,
            char** fileName, Elf** elf) {
    if (*userdata) {
        // libdwfl owns and closes what it is given: hand it a duplicate.
        const auto* boss = static_cast<const BossImage*>(*userdata);
        return fcntl(boss->fd, F_DUPFD_CLOEXEC, 0);
    }
    return dwfl_linux_proc_find_elf(module, userdata, moduleName, base, fileName, elf);
}

// No separate debug files. The boss's debug information, when it has any, is
// in the library itself; what else is on the host's stack (libc, libstdc++,
// the lab) is named well enough by its symbol tables, and installed -dbg
// packages would cost tens of milliseconds of decompression a report (45 ms
// for libc6-dbg alone) for line numbers inside libc. The standard lookup
// would also ask a debuginfod server when DEBUGINFOD_URLS is set (Debian
// sets it for login shells): a crash report must not wait on the network.
int FindNoDebuginfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                    char**) {
    return -1;
}

const Dwfl_Callbacks kProcessCallbacks = {
    FindElf, FindNoDebuginfo, nullptr, nullptr,
};

struct TagBoss {
    const BossImage* boss;
};

int TagBossModule(Dwfl_Module*, void** userdata, const char* name, Dwarf_Addr, void* arg) {
    const auto* tag = static_cast<const TagBoss*>(arg);
    if (IsBossMapping(*tag->boss, name)) *userdata = const_cast<BossImage*>(tag->boss);
    return DWARF_CB_OK;
}

}  // namespace

DwflHandle OpenProcessModules(int pid, const BossImage& boss, std::string* error) {
    DwflHandle dwfl(dwfl_begin(&kProcessCallbacks));
    if (!dwfl) {
        *error = std::string("cannot start libdwfl: ") + dwfl_errmsg(-1);
        return nullptr;
    }
    dwfl_report_begin(dwfl.get());
    const int reported = dwfl_linux_proc_report(dwfl.get(), pid);
    if (reported != 0) {
        *error = "cannot read the modules of process " + std::to_string(pid) + ": " +
                 (reported > 0 ? std::strerror(reported) : dwfl_errmsg(-1));
        return nullptr;
    }
    if (dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0) {
        *error = std::string("cannot list the modules: ") + dwfl_errmsg(-1);
        return nullptr;
    }
    // The boss module is marked before anything opens a module's ELF, so
    // FindElf knows it by its userdata.
    TagBoss tag{&boss};
    dwfl_getmodules(dwfl.get(), TagBossModule, &tag, 0);
    return dwfl;
}
