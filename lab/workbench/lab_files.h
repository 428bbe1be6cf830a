// The Files tab's list: what can be opened without typing a name. The
// recordings opened or saved last, those beside the boss, and the boss's
// autosaves (the newest first).
#pragma once

#include <ctime>
#include <string>
#include <vector>

enum class LabFileKind { kRecent, kRecording, kAutosave };

struct LabFileEntry {
    LabFileKind kind;
    std::string path;
    std::string name;       // as listed: the file name
    std::time_t modified;
    long long bytes;
};

// Only files that are there now; a recent file listed once, under recent.
std::vector<LabFileEntry> ListLabFiles(const std::string& bossPath, const std::vector<std::string>& recent);
