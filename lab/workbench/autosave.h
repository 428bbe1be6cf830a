// Where the lab keeps the sessions it saved by itself, and how many. An
// autosave is a recording named after the boss, the time the session began
// and its frame count, beside the boss file (or in the lab's own folder when
// that one cannot be written); the newest ten of a boss are kept.
#pragma once

#include <ctime>
#include <string>
#include <vector>

inline constexpr int kAutosavesKept = 10;

// <folder>/<boss stem>.autosave-20261215-154301-5300f.vrec
std::string AutosaveFileName(const std::string& bossPath, std::time_t sessionStart, int frames);

// The boss file's folder, or $XDG_STATE_HOME/veldrake-lab/autosaves
// ($HOME/.local/state/... without it) when the boss's folder is not writable.
std::string AutosaveFolder(const std::string& bossPath);

// The autosaves of this boss in `folder`, oldest first.
std::vector<std::string> ListAutosaves(const std::string& folder, const std::string& bossPath);

// Removes all but the newest `keep` autosaves of this boss in `folder`,
// never `current`.
void PruneAutosaves(const std::string& folder, const std::string& bossPath, const std::string& current,
                    int keep = kAutosavesKept);
