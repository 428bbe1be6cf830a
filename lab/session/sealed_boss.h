// The boss library's bytes as the lab took them from the author's file: a
// sealed memfd every host of the session loads from. A rebuild or a copy in
// progress over the author's file never touches it; a reload takes a new one.
#pragma once

#include <cstddef>
#include <string>

#include "lab/engine/boss_library.h"

struct SealedBoss {
    int fd = -1;           // sealed: nothing can change it any more
    std::string path;      // the author's file
    BossDigest digest{};   // XXH3-128 of the bytes
    std::size_t size = 0;
};

// The name of the memfd, as the host's /proc/<pid>/maps shows it.
inline constexpr const char* kSealedBossName = "veldrake-boss";

// Reads the file and copies it. False with one line in *error (a missing or
// unreadable file, not a regular file, an incomplete library).
bool SealBossFile(const std::string& path, SealedBoss* boss, std::string* error);
void ReleaseSealedBoss(SealedBoss* boss);

// The same bytes under a descriptor of its own, for work that may outlive
// the copy it came from (a clip exported in the background while the boss is
// reloaded). False with *error when no descriptor is left.
bool DuplicateSealedBoss(const SealedBoss& boss, SealedBoss* duplicate, std::string* error);
