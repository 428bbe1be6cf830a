// What the lab's window remembers from one run to the next: the side
// panel's width, how the frame is scaled, the recordings opened or saved
// last. One small JSON file in the lab's own folder,
// $XDG_STATE_HOME/veldrake-lab/window.json (~/.local/state/... without it),
// written aside and renamed, read leniently: what it lacks or holds amiss
// takes its default.
#pragma once

#include <string>
#include <vector>

inline constexpr int kDefaultSidePanelWidth = 380;
inline constexpr int kLeastSidePanelWidth = 300;
inline constexpr std::size_t kRecentFilesKept = 8;

struct WindowSettings {
    int panelWidth = kDefaultSidePanelWidth;
    bool fitFrame = false;  // the frame scaled to fill its area, not by whole steps
    std::vector<std::string> recent;  // newest first
};

// $XDG_STATE_HOME/veldrake-lab/window.json.
std::string WindowSettingsPath();
WindowSettings ReadWindowSettings(const std::string& path);
bool WriteWindowSettings(const std::string& path, const WindowSettings& settings, std::string* error);

// Puts `path` (made absolute) first among the recent files, once.
void NoteRecentFile(WindowSettings* settings, const std::string& path);
