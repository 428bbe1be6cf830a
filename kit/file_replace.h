// Replacing a small file's contents in one step, as the settings file is
// rewritten: the new contents go to a temporary file beside it, which then
// takes the old file's place, so a crash or a full disk never leaves it half
// written. The operating system's part is in file_replace_posix.cpp and
// file_replace_windows.cpp.
#pragma once

#include <string>

struct KitReplaceTarget {
    std::string path;     // the file replaced: a link at the path given is followed
    bool exists = false;  // false: a new file is made
    // What the new file keeps of the old one on POSIX systems: owner, group
    // and permission bits. (Windows keeps attributes and access rules itself.)
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

// Where a rewrite of `path` (UTF-8) goes. False when the file must not be
// rewritten: not a regular file, read-only (a file without any write
// permission counts as read-only even for an administrator), a dangling or
// looping link, a name ending in a separator, or a path the system refuses.
bool KitFindReplaceTarget(const char* path, KitReplaceTarget* target);

// Puts `contents` in the target's place, byte for byte. False when that
// could not be done; the old file is then exactly as it was, and no
// temporary file is left behind.
bool KitReplaceFile(const KitReplaceTarget& target, const std::string& contents);
