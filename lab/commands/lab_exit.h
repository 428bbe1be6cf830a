// The lab's exit statuses, the same for every sub-command.
#pragma once

constexpr int kLabExitOk = 0;
constexpr int kLabExitDiffers = 1;     // verify found a difference; check found a failing check
constexpr int kLabExitBadInput = 2;    // usage, an unreadable or damaged recording, a file not written
constexpr int kLabExitBadBoss = 3;     // the boss does not load or makes no usable boss
constexpr int kLabExitCrashed = 4;     // the plug-in crashed while it ran
