#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "kit/os.h"

char KitPathSeparator() { return '/'; }

std::string KitCurrentDirectory() {
    std::string dir(256, '\0');
    for (;;) {
        if (getcwd(dir.data(), dir.size())) return std::string(dir.c_str());
        if (errno != ERANGE) return ".";
        dir.resize(dir.size() * 2);
    }
}

std::string KitProgramDirectory() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "." : self.parent_path().string();
}

void KitReportFailure(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
void KitUseParentConsole() {}
bool KitCommandLineText(std::string* /*afterName*/) { return false; }
