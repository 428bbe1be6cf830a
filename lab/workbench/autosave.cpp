#include "lab/workbench/autosave.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The boss file's name without its extensions: libQuorvane.so -> libQuorvane.
std::string Stem(const std::string& bossPath) {
    std::string name = fs::path(bossPath).filename().string();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string Prefix(const std::string& bossPath) { return Stem(bossPath) + ".autosave-"; }

bool Writable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace

std::string AutosaveFolder(const std::string& bossPath) {
    std::string folder = fs::path(bossPath).parent_path().string();
    if (folder.empty()) folder = ".";
    if (Writable(folder)) return folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    fs::path own = state != nullptr && *state != '\0' ? fs::path(state)
                   : home != nullptr && *home != '\0' ? fs::path(home) / ".local" / "state"
                                                      : fs::temp_directory_path();
    own /= "veldrake-lab";
    own /= "autosaves";
    std::error_code ec;
    fs::create_directories(own, ec);
    return own.string();
}

std::string AutosaveFileName(const std::string& bossPath, std::time_t sessionStart, int frames) {
    std::tm local{};
    localtime_r(&sessionStart, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return Prefix(bossPath) + stamp + "-" + std::to_string(frames) + "f.vrec";
}

std::vector<std::string> ListAutosaves(const std::string& folder, const std::string& bossPath) {
    std::vector<std::string> found;
    const std::string prefix = Prefix(bossPath);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".vrec") == 0) {
            found.push_back(entry.path().string());
        }
    }
    // The stamp after the prefix sorts as the time does.
    std::sort(found.begin(), found.end());
    return found;
}

void PruneAutosaves(const std::string& folder, const std::string& bossPath, const std::string& current,
                    int keep) {
    std::vector<std::string> found = ListAutosaves(folder, bossPath);
    int excess = static_cast<int>(found.size()) - keep;
    for (const std::string& path : found) {
        if (excess <= 0) break;
        if (path == current) continue;
        std::remove(path.c_str());
        --excess;
    }
}
