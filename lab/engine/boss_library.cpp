#include "lab/engine/boss_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xxhash.h>

#include "lab/engine/boss_file.h"

const BossExportName kBossExports[6] = {
    {"DLL_Create(int*, int*)", "_Z10DLL_CreatePiS_", "DLL_Create"},
    {"DLL_GetGraphicPath()", "_Z18DLL_GetGraphicPathv", "DLL_GetGraphicPath"},
    {"DLL_GetShotGraphicPath()", "_Z22DLL_GetShotGraphicPathv", "DLL_GetShotGraphicPath"},
    {"DLL_Update(Boss*, Player*)", "_Z10DLL_UpdateP4BossP6Player", "DLL_Update"},
    {"DLL_UpdateShot(Boss*, Player*)", "_Z14DLL_UpdateShotP4BossP6Player", "DLL_UpdateShot"},
    {"DLL_Destroy(Boss*)", "_Z11DLL_DestroyP4Boss", "DLL_Destroy"},
};

std::string BossDigestHex(const BossDigest& digest) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(digest.high),
                  static_cast<unsigned long long>(digest.low));
    return text;
}

namespace {

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return (dir && *dir) ? dir : "/tmp";
}

// dlopen's the file at `path`, naming `sourcePath` in any error.
void* OpenLibrary(const char* path, const std::string& sourcePath, std::string* error) {
    // RTLD_NOW: a missing symbol shows now, not in the middle of a fight.
    // RTLD_LOCAL: the plug-in's names stay its own, so two loads never mix.
    dlerror();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::string reason = why ? why : "unknown reason";
        // dlerror names the file opened; name the file the author knows.
        const std::string opened(path);
        for (std::size_t at; (at = reason.find(opened)) != std::string::npos;) {
            reason.replace(at, opened.size(), sourcePath);
        }
        *error = sourcePath + ": does not load as a shared library: " + reason;
        return nullptr;
    }
    return handle;
}

// Writes the bytes to a new private file and dlopen's it. The file is
// unlinked at once: the mapping keeps the content, and nothing is left
// behind if the lab stops.
void* LoadPrivateCopy(const BossLibrary& library, std::string* error) {
    std::string pattern = TempDirectory() + "/veldrake-lab-boss-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot make a private copy of the boss in " + TempDirectory() + " (" +
                 std::strerror(errno) + ")";
        return nullptr;
    }
    const char* data = library.bytes.data();
    std::size_t left = library.bytes.size();
    bool written = true;
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
    if (!written) {
        unlink(name.data());
        *error = "cannot write the private copy of the boss in " + TempDirectory();
        return nullptr;
    }
    void* handle = OpenLibrary(name.data(), library.sourcePath, error);
    unlink(name.data());
    return handle;
}

template <class F> void Resolve(void* handle, const char* name, F** out) {
    *out = reinterpret_cast<F*>(dlsym(handle, name));
}

bool ResolveExports(BossLibrary* library, std::string* error) {
    void* h = library->handle;
    Resolve(h, kBossExports[0].mangled, &library->create);
    Resolve(h, kBossExports[1].mangled, &library->getGraphicPath);
    Resolve(h, kBossExports[2].mangled, &library->getShotGraphicPath);
    Resolve(h, kBossExports[3].mangled, &library->update);
    Resolve(h, kBossExports[4].mangled, &library->updateShot);
    Resolve(h, kBossExports[5].mangled, &library->destroy);
    const void* found[6] = {
        reinterpret_cast<void*>(library->create),
        reinterpret_cast<void*>(library->getGraphicPath),
        reinterpret_cast<void*>(library->getShotGraphicPath),
        reinterpret_cast<void*>(library->update),
        reinterpret_cast<void*>(library->updateShot),
        reinterpret_cast<void*>(library->destroy)};
    int plainCount = 0;
    for (const BossExportName& name : kBossExports) {
        if (dlsym(h, name.plain) != nullptr) ++plainCount;
    }
    for (int i = 0; i < 6; ++i) {
        if (found[i] != nullptr) continue;
        if (plainCount > 0) {
            *error = library->sourcePath +
                     ": the exports are extern \"C\" (plain names like DLL_Create); the lab binds "
                     "them by their C++ names: remove the extern \"C\" around them";
            return false;
        }
        *error = library->sourcePath + ": missing export " + kBossExports[i].readable +
                 ": define it with exactly this signature, built against boss_plugin.h";
        // A definition with another signature is the likeliest cause; name it.
        const std::string plain = std::string(kBossExports[i].plain) + "(";
        for (const std::string& symbol : ListDllSymbols(library->bytes)) {
            if (symbol.rfind(plain, 0) == 0) {
                *error = library->sourcePath + ": " + kBossExports[i].readable +
                         " is exported as " + symbol +
                         ": change it to the signature in boss_plugin.h";
                break;
            }
        }
        return false;
    }
    return true;
}

bool BindExports(BossLibrary* library, std::string* error) {
    if (!ResolveExports(library, error)) {
        dlclose(library->handle);
        return false;
    }
    return true;
}

BossLibrary* LoadBytes(BossLibrary* library, std::string* error) {
    library->handle = LoadPrivateCopy(*library, error);
    if (!library->handle) {
        delete library;
        return nullptr;
    }
    if (!BindExports(library, error)) {
        delete library;
        return nullptr;
    }
    return library;
}

}  // namespace

BossLibrary* LoadBossLibrary(const std::string& path, std::string* error) {
    auto* library = new BossLibrary{};
    library->sourcePath = path;
    // Only a complete library for this machine reaches dlopen: a file cut
    // short (a copy or a build in progress) would crash the lab inside it.
    if (!ReadCompleteBossFile(path, &library->bytes, error)) {
        delete library;
        return nullptr;
    }
    const XXH128_hash_t hash = XXH3_128bits(library->bytes.data(), library->bytes.size());
    library->digest = BossDigest{hash.high64, hash.low64};
    return LoadBytes(library, error);
}

BossLibrary* ReloadBossLibrary(const BossLibrary* source, std::string* error) {
    auto* library = new BossLibrary{};
    library->sourcePath = source->sourcePath;
    library->bytes = source->bytes;
    library->digest = source->digest;
    return LoadBytes(library, error);
}

BossLibrary* LoadBossLibraryFd(int fd, const std::string& sourcePath, std::string* error) {
    auto* library = new BossLibrary{};
    library->sourcePath = sourcePath;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        *error = sourcePath + ": the boss library's copy cannot be read";
        delete library;
        return nullptr;
    }
    library->bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < library->bytes.size()) {
        const ssize_t n = pread(fd, library->bytes.data() + done, library->bytes.size() - done,
                                static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != library->bytes.size()) {
        *error = sourcePath + ": the boss library's copy cannot be read";
        delete library;
        return nullptr;
    }
    // The lab checked the bytes before it copied them; the host checks its
    // copy again, so nothing incomplete ever reaches dlopen.
    std::string incomplete;
    if (!CheckCompleteSharedObject(library->bytes, &incomplete)) {
        *error = sourcePath + ": " + incomplete;
        delete library;
        return nullptr;
    }
    const XXH128_hash_t hash = XXH3_128bits(library->bytes.data(), library->bytes.size());
    library->digest = BossDigest{hash.high64, hash.low64};
    // The descriptor's own name in /proc: the bytes are opened where they
    // are, with no copy on disk to clean up.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    library->handle = OpenLibrary(path.c_str(), sourcePath, error);
    if (!library->handle || !BindExports(library, error)) {
        delete library;
        return nullptr;
    }
    return library;
}

void UnloadBossLibrary(BossLibrary* library) {
    if (!library) return;
    if (library->handle) dlclose(library->handle);
    delete library;
}

namespace {

template <class T> bool ReadAt(const std::vector<char>& bytes, std::uint64_t offset, T* out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(out, bytes.data() + offset, sizeof(T));
    return true;
}

std::string Demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !readable) return name;
    std::string result(readable);
    std::free(readable);
    return result;
}

}  // namespace

std::vector<std::string> ListDllSymbols(const std::vector<char>& bytes) {
    std::vector<std::string> names;
    Elf64_Ehdr header;
    if (!ReadAt(bytes, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        return names;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!ReadAt(bytes, header.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), &section)) break;
        if (section.sh_type != SHT_DYNSYM || section.sh_entsize != sizeof(Elf64_Sym)) continue;
        Elf64_Shdr strings;
        if (!ReadAt(bytes, header.e_shoff + std::uint64_t{section.sh_link} * sizeof(Elf64_Shdr),
                    &strings)) {
            break;
        }
        const std::uint64_t count = section.sh_size / sizeof(Elf64_Sym);
        for (std::uint64_t s = 0; s < count; ++s) {
            Elf64_Sym symbol;
            if (!ReadAt(bytes, section.sh_offset + s * sizeof(Elf64_Sym), &symbol)) break;
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
            const std::uint64_t start = strings.sh_offset + symbol.st_name;
            if (start >= bytes.size()) continue;
            const std::uint64_t limit = std::min<std::uint64_t>(bytes.size(),
                                                                strings.sh_offset + strings.sh_size);
            std::string name;
            for (std::uint64_t at = start; at < limit && bytes[at] != '\0'; ++at) name += bytes[at];
            if (name.find("DLL_") != std::string::npos) names.push_back(Demangle(name.c_str()));
        }
    }
    return names;
}
