// A boss plug-in loaded while the lab runs. The library's bytes are read
// into memory and written to a private temporary file, and that copy is the
// one dlopen'ed: a rebuild or a `cp` over the original never touches the
// mapped code, and loading the same bytes again gives a plug-in whose static
// state starts afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/boss_plugin.h"

struct BossDigest {
    std::uint64_t high;
    std::uint64_t low;
};
inline bool operator==(const BossDigest& a, const BossDigest& b) {
    return a.high == b.high && a.low == b.low;
}
std::string BossDigestHex(const BossDigest& digest);

struct BossLibrary {
    void* handle;                    // from dlopen
    std::string sourcePath;          // the file as named on the command line
    std::vector<char> bytes;         // its content when it was loaded
    BossDigest digest;               // XXH3-128 of `bytes`
    Boss* (*create)(int*, int*);
    char* (*getGraphicPath)();
    char* (*getShotGraphicPath)();
    void (*update)(Boss*, Player*);
    void (*updateShot)(Boss*, Player*);
    void (*destroy)(Boss*);
};

// Reads `path` and loads it. Null on failure, with one line in *error that
// names what is wrong and how to fix it (a missing file, a library that does
// not load, a missing export by its readable name, an extern "C" set).
BossLibrary* LoadBossLibrary(const std::string& path, std::string* error);

// Loads the same bytes once more as a new private copy: a fresh plug-in with
// none of the static state of `library`.
BossLibrary* ReloadBossLibrary(const BossLibrary* library, std::string* error);

// Loads the library whose bytes the descriptor holds (a sealed memfd the
// lab made), naming `sourcePath` in errors. The plug-in host loads so.
BossLibrary* LoadBossLibraryFd(int fd, const std::string& sourcePath, std::string* error);

// dlclose's the copy. The plug-in must hold no boss any more.
void UnloadBossLibrary(BossLibrary* library);

// The six exports as the bench binds them: readable signature and the name
// the compiler gives it.
struct BossExportName {
    const char* readable;
    const char* mangled;
    const char* plain;  // the name an extern "C" build exports
};
extern const BossExportName kBossExports[6];

// Every dynamic symbol of the ELF file whose name contains "DLL_", demangled.
// Empty when the file is no ELF shared object. For `check`, to tell which
// signature an export was built with.
std::vector<std::string> ListDllSymbols(const std::vector<char>& elfBytes);
