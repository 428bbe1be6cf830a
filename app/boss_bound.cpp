// The Windows bench's six operations: bound as it starts from Quorvane.dll
// beside the program (or libQuorvane.dll, the name MinGW gives a library
// called Quorvane), each under the name GCC and MinGW give it or the one
// MSVC gives it. The program's own DLL_ functions, which the simulation
// calls, pass each call on to the bound one.
#include "app/boss_library.h"

#include <cstdint>

#include "kit/file_read.h"
#include "kit/os.h"
#include "plugin/boss_plugin.h"

namespace {

// Each operation's C++ name as each compiler encodes its signature, in the
// order of the addresses bound below.
struct Export {
    const char* name;
    const char* gccName;
    const char* msvcName;
};

const Export kExports[] = {
    {"DLL_Create", "_Z10DLL_CreatePiS_", "?DLL_Create@@YAPEAUBoss@@PEAH0@Z"},
    {"DLL_GetGraphicPath", "_Z18DLL_GetGraphicPathv", "?DLL_GetGraphicPath@@YAPEADXZ"},
    {"DLL_GetShotGraphicPath", "_Z22DLL_GetShotGraphicPathv", "?DLL_GetShotGraphicPath@@YAPEADXZ"},
    {"DLL_Update", "_Z10DLL_UpdateP4BossP6Player", "?DLL_Update@@YAXPEAUBoss@@PEAUPlayer@@@Z"},
    {"DLL_UpdateShot", "_Z14DLL_UpdateShotP4BossP6Player", "?DLL_UpdateShot@@YAXPEAUBoss@@PEAUPlayer@@@Z"},
    {"DLL_Destroy", "_Z11DLL_DestroyP4Boss", "?DLL_Destroy@@YAXPEAUBoss@@@Z"},
};
enum { kCreate, kGraphicPath, kShotGraphicPath, kUpdate, kUpdateShot, kDestroy, kExportCount };
static_assert(sizeof kExports / sizeof kExports[0] == kExportCount);

void* g_bound[kExportCount] = {};
std::string g_file;

template <class Function>
Function Bound(int which) {
    return reinterpret_cast<Function>(g_bound[which]);
}

bool IsThere(const std::string& path) {
    KitRegularFile file;
    KitFileError why;
    if (!KitOpenRegularFile(path.c_str(), UINT64_MAX, &file, &why)) return why.fault != KitFileFault::kMissing;
    KitCloseFile(&file);
    return true;
}

}  // namespace

bool BindBoss(std::string* why) {
    const std::string folder = KitProgramDirectory() + KitPathSeparator();
    const std::string named = folder + "Quorvane.dll";
    const std::string mingwNamed = folder + "libQuorvane.dll";
    if (!IsThere(named) && !IsThere(mingwNamed)) {
        *why = "no boss plug-in: " + named + " does not exist (nor libQuorvane.dll beside it)";
        return false;
    }
    g_file = IsThere(named) ? named : mingwNamed;
    std::string reason;
    // Held until the process ends: the boss is handed back after the
    // start-up module has been released.
    void* library = KitLoadLibrary(g_file, &reason);
    if (library == nullptr) {
        *why = "cannot load the boss plug-in " + g_file + ": " + reason;
        return false;
    }
    for (int i = 0; i < kExportCount; ++i) {
        const Export& e = kExports[i];
        void* address = KitFindExport(library, e.gccName);
        if (address == nullptr) address = KitFindExport(library, e.msvcName);
        if (address == nullptr) {
            *why = "the boss plug-in " + g_file + " does not export " + e.name + " (as " + e.gccName +
                   " from GCC or MinGW, or " + e.msvcName + " from MSVC)";
            return false;
        }
        g_bound[i] = address;
    }
    return true;
}

std::string BossLibraryFile() { return g_file.empty() ? "Quorvane.dll" : g_file; }

const void* BossLibraryAddress() { return g_bound[kCreate]; }

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    return Bound<Boss* (*)(int*, int*)>(kCreate)(bossGraphic, bossShotGraphic);
}
char* DLL_GetGraphicPath() { return Bound<char* (*)()>(kGraphicPath)(); }
char* DLL_GetShotGraphicPath() { return Bound<char* (*)()>(kShotGraphicPath)(); }
void DLL_Update(Boss* boss, Player* player) { Bound<void (*)(Boss*, Player*)>(kUpdate)(boss, player); }
void DLL_UpdateShot(Boss* boss, Player* player) { Bound<void (*)(Boss*, Player*)>(kUpdateShot)(boss, player); }
void DLL_Destroy(Boss* boss) { Bound<void (*)(Boss*)>(kDestroy)(boss); }
