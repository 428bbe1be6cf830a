// A private folder for the files a fuzz target writes, made once per process
// under $TMPDIR (scripts/fuzz.sh points that at a memory-backed folder, so the
// settings writer's fsync costs nothing) and removed when the process ends
// normally. A crash leaves it behind; fuzz.sh removes the whole $TMPDIR.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz {

inline const std::string& ScratchDir() {
    // Never destroyed, so the clean-up at exit still finds the name.
    static const std::string* const dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/veldrake-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return new std::string(pattern);
    }();
    static const bool cleanUpAtExit = [] {
        return std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        }) == 0;
    }();
    (void)cleanUpAtExit;
    return *dir;
}

inline std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    WriteFile(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the folder holds, sorted, so a target can tell that nothing was left
// beside its files.
inline std::vector<std::string> ListScratch() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The process's stderr as it was at start. fuzz.sh closes stderr for the code
// under test (-close_fd_mask=2: the system decoders' warnings would flood the
// log), so the targets say what they found here, as the sanitizers do.
inline const int kReportFd = dup(2);

__attribute__((format(printf, 1, 2))) inline void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdprintf(kReportFd, format, args);
    va_end(args);
}

// Stops the run with the reason; libFuzzer saves the input.
[[noreturn]] inline void Fail(const char* what) {
    Report("fuzz oracle: %s\n", what);
    std::abort();
}

}  // namespace fuzz
