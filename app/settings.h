// The two values that survive from one run to the next, and the stop word.
#pragma once

#include <string>

struct Settings {
    int windowMode;   // 0 full screen, any other value windowed
    int fpsFlag;      // carried from the file and back; nothing acts on it
    int stopRequest;  // non-zero ends the main loop; never in the file
};

constexpr const char* kSettingsSection = "Veldrake";
constexpr const char* kSettingsFileName = "setting.ini";

Settings* CreateSettings();
void DestroySettings(Settings* settings);

// Missing file, section or key: 0. A file too large to be a settings file
// gives the defaults and one line on stderr.
void ReadSettings(Settings* settings, const char* path, const char* section);

// FpsFlag first, then WindowMode, each "1" or "0". Failures are ignored.
void WriteSettings(const Settings* settings, const char* path, const char* section);

// The settings file's path in `currentDir`: the system's separator ('/', or
// '\' on Windows) and "setting.ini" appended, with no second separator when
// the directory already ends in one ("/" gives "/setting.ini", "C:\" gives
// "C:\setting.ini"). An empty or null directory gives the bare file name.
std::string SettingsPathFor(const char* currentDir);
