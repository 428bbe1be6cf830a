#include <dlfcn.h>
#include <link.h>

#include "kit/os.h"

void* KitLoadLibrary(const std::string& path, std::string* why) {
    // The loader hands back the program itself for an empty path.
    if (path.empty()) {
        *why = "no path";
        return nullptr;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr) {
        const char* reason = dlerror();
        *why = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

void* KitFindExport(void* library, const char* name) { return dlsym(library, name); }

void KitReleaseLibrary(void* library) { dlclose(library); }

std::string KitLibraryFileHolding(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname) return info.dli_fname;
    return "";
}

int KitLibraryHolds(void* library, const void* address) {
    link_map* libraryMap = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &libraryMap) != 0) return -1;
    Dl_info info{};
    link_map* holderMap = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&holderMap), RTLD_DL_LINKMAP) == 0 ||
        holderMap == nullptr) {
        return -1;
    }
    return holderMap == libraryMap ? 1 : 0;
}
