#include "lab/commands/new_command.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "lab/commands/boss_project.h"
#include "lab/commands/lab_exit.h"

namespace fs = std::filesystem;

namespace {

void PrintNewError(const std::string& message) { std::fprintf(stderr, "veldrake-lab: %s\n", message.c_str()); }

// The folder's own name, however it was written: "bosses/mantis/",
// "./mantis" and "." in a folder called mantis all give "mantis".
std::string FolderName(const std::string& directory) {
    std::error_code ec;
    fs::path path = fs::absolute(directory, ec).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    return path.filename().string();
}

// The folder as a shell takes it back: quoted when it holds anything but
// the plain characters of a path.
std::string ShellWord(const std::string& text) {
    if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@") ==
        std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string BossTemplateDirectory() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path labFolder = program.parent_path();
#if defined(VELDRAKE_LAB_BUILD_DIR) && defined(VELDRAKE_LAB_SOURCE_TEMPLATE)
    if (fs::equivalent(labFolder, VELDRAKE_LAB_BUILD_DIR, ec)) return VELDRAKE_LAB_SOURCE_TEMPLATE;
#endif
#ifdef VELDRAKE_LAB_TEMPLATE_FROM_LAB
    const fs::path installed = (labFolder / VELDRAKE_LAB_TEMPLATE_FROM_LAB).lexically_normal();
    if (fs::is_directory(installed, ec)) return installed.string();
#endif
    return "";
}

int NewCommand(const NewOptions& options) {
    const std::string name = options.name.empty() ? FolderName(options.directory) : options.name;
    if (!IsBossName(name)) {
        PrintNewError("\"" + name + "\" cannot name a boss: use letters, digits and _, not first a digit, " +
                      "and no C or C++ keyword" + (options.name.empty() ? " (or give one with --name)" : ""));
        return kLabExitBadInput;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(options.directory, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            PrintNewError(options.directory + " is there and is not a folder");
            return kLabExitBadInput;
        }
        if (!fs::is_empty(options.directory, ec) || ec) {
            PrintNewError(options.directory + " is not empty: name a new folder or an empty one");
            return kLabExitBadInput;
        }
    }
    const std::string templateDirectory = BossTemplateDirectory();
    if (templateDirectory.empty()) {
        PrintNewError("the boss template is not installed beside this veldrake-lab");
        return kLabExitBadInput;
    }
    std::string error;
    if (!MakeBossProject(templateDirectory, options.directory, name, &error)) {
        PrintNewError(error);
        return kLabExitBadInput;
    }
    std::printf(
        "made the boss %s in %s; its README.md tells the rest:\n"
        "  cd %s\n"
        "  cmake -S . -B build && cmake --build build   # build\n"
        "  veldrake-lab build/libQuorvane.so            # open it in the lab\n"
        "  ctest --test-dir build                       # test it\n",
        name.c_str(), options.directory.c_str(), ShellWord(options.directory).c_str());
    return kLabExitOk;
}
