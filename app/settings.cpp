// The settings record and its two keys in the settings file.
#include "app/settings.h"

#include <cstdio>

#include "app/profile.h"
#include "kit/os.h"

Settings* CreateSettings() { return new Settings{}; }

void DestroySettings(Settings* settings) { delete settings; }

void ReadSettings(Settings* settings, const char* path, const char* section) {
    // The reads below give the defaults for such a file and the write-back
    // leaves it alone; this is the one place that says so.
    if (ProfileIsTooLarge(path)) {
        std::fprintf(stderr,
                     "veldrake: %s is larger than %lld bytes: not read and not written back; "
                     "using the defaults\n",
                     path, kProfileMaxBytes);
    }
    settings->fpsFlag = ProfileReadInt(path, section, "FpsFlag", 0);
    settings->windowMode = ProfileReadInt(path, section, "WindowMode", 0);
}

void WriteSettings(const Settings* settings, const char* path, const char* section) {
    // A file that cannot be written keeps its old values; the run still ends
    // normally, so the results are not looked at.
    (void)ProfileWriteString(path, section, "FpsFlag", settings->fpsFlag ? "1" : "0");
    (void)ProfileWriteString(path, section, "WindowMode", settings->windowMode ? "1" : "0");
}

std::string SettingsPathFor(const char* currentDir) {
    const char separator = KitPathSeparator();
    std::string path = currentDir ? currentDir : "";
    // '/' ends a folder on every system; Windows' own separator is '\'.
    if (!path.empty() && path.back() != '/' && path.back() != separator) path += separator;
    return path + kSettingsFileName;
}
