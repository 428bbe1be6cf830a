// What the tests need of the system that the systems spell differently: a
// fresh folder of their own and the environment. Tests that need a call
// only one system has live in *_posix_test.cpp and *_windows_test.cpp.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

// A new, empty folder under the system's temporary folder whose name starts
// with `prefix`.
inline std::string MakeScratchFolder(const std::string& prefix) {
    static std::mt19937_64 names{std::random_device{}()};
    for (;;) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(names() % 1000000000u));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) return folder.string();
        if (error) throw std::filesystem::filesystem_error("cannot make a scratch folder", folder, error);
    }
}

inline void SetTestEnv(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void UnsetTestEnv(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");  // an empty value removes the name
#else
    unsetenv(name);
#endif
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~ScopedEnv() {
        if (saved_) SetTestEnv(name_, saved_->c_str());
        else UnsetTestEnv(name_);
    }
    void Unset() { UnsetTestEnv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};


// The UTF-8 path as the file functions take it at any length: on Windows,
// where the C runtime stops at 260 characters, its absolute form behind
// "\\?\" (and read as UTF-8, not in the system's code page).
inline std::filesystem::path LongFormOf(const std::string& path) {
#if defined(_WIN32)
    const std::filesystem::path utf8(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    return std::filesystem::path(L"\\\\?\\" + std::filesystem::absolute(utf8).make_preferred().wstring());
#else
    return path;
#endif
}

// A named pipe no one writes to, for readers that must not wait on one. On
// POSIX systems it is made at `path`; Windows keeps pipes in a namespace of
// their own, so there it is made under the file name of `path`, which it
// returns (the pipe lasts as long as the test program).
inline std::string MakeNamedPipeAt(const std::string& path) {
#if defined(_WIN32)
    static int count = 0;
    const std::string name = "\\\\.\\pipe\\veldrake-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++count) + "-" + std::filesystem::path(path).filename().string();
    CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    return name;
#else
    mkfifo(path.c_str(), 0600);
    return path;
#endif
}

// A path at which a device lies that reads without end, or none: a link at
// `path` to /dev/zero on POSIX systems, Windows' NUL device (which has no
// link) there.
inline std::string MakeLinkToDeviceAt(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return "NUL";
#else
    std::filesystem::create_symlink("/dev/zero", path);
    return path;
#endif
}
