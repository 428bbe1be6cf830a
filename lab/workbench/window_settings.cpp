#include "lab/workbench/window_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "kit/file_replace.h"

namespace fs = std::filesystem;

std::string WindowSettingsPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path folder = state != nullptr && *state != '\0' ? fs::path(state)
                            : home != nullptr && *home != '\0' ? fs::path(home) / ".local" / "state"
                                                               : fs::temp_directory_path();
    return (folder / "veldrake-lab" / "window.json").string();
}

WindowSettings ReadWindowSettings(const std::string& path) {
    WindowSettings settings;
    std::error_code ec;
    // A settings file is a few hundred bytes: anything larger is not ours.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > 64 * 1024) return settings;
    std::ifstream in(path);
    const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
    if (!saved.is_object()) return settings;
    if (saved.contains("panel_width") && saved["panel_width"].is_number_integer()) {
        const auto width = saved["panel_width"].get<std::int64_t>();
        if (width >= kLeastSidePanelWidth && width <= 4096) settings.panelWidth = static_cast<int>(width);
    }
    if (saved.contains("fit_frame") && saved["fit_frame"].is_boolean()) settings.fitFrame = saved["fit_frame"].get<bool>();
    if (saved.contains("recent") && saved["recent"].is_array()) {
        for (const nlohmann::json& item : saved["recent"]) {
            if (item.is_string() && settings.recent.size() < kRecentFilesKept) settings.recent.push_back(item.get<std::string>());
        }
    }
    return settings;
}

bool WriteWindowSettings(const std::string& path, const WindowSettings& settings, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const nlohmann::json out = {{"panel_width", settings.panelWidth},
                                {"fit_frame", settings.fitFrame},
                                {"recent", settings.recent}};
    // In one step, as the bench's settings are: never half a file.
    KitReplaceTarget target;
    if (!KitFindReplaceTarget(path.c_str(), &target) || !KitReplaceFile(target, out.dump(2) + "\n")) {
        *error = path + ": cannot write the window's settings";
        return false;
    }
    return true;
}

void NoteRecentFile(WindowSettings* settings, const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    const std::string name = ec ? path : absolute.lexically_normal().string();
    auto& recent = settings->recent;
    recent.erase(std::remove(recent.begin(), recent.end(), name), recent.end());
    recent.insert(recent.begin(), name);
    if (recent.size() > kRecentFilesKept) recent.resize(kRecentFilesKept);
}
