// A boss plug-in for the engine's tests: it records every call the bench
// makes, and lets a test decide what the boss looks like and what it does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plugin/boss_plugin.h"

struct RecorderSetup {
    bool makeNoBoss = false;       // DLL_Create returns null
    int shotCount = 4;             // 0 with nullShots gives a boss without shots
    bool nullShots = false;
    const char* graphicPath = "Image\\recorder_boss.png";
    const char* shotGraphicPath = "Image\\recorder_shot.png";
    // Called at every call with its name ("create", "graphic_path",
    // "shot_graphic_path", "update", "update_shot", "destroy"), before the
    // recorder answers; boss and player are null where the call has none.
    std::function<void(const std::string&, Boss*, Player*)> onCall;
};

// Starts a new recording with this setup.
void RecorderReset(const RecorderSetup& setup);

const std::vector<std::string>& RecorderCalls();

// What DLL_Create was handed and what the slots held at that moment.
struct RecorderCreateArgs {
    int* bossSlot = nullptr;
    int* bossShotSlot = nullptr;
    int bossSlotValue = -12345;
    int bossShotSlotValue = -12345;
};
const RecorderCreateArgs& RecorderCreated();

// The boss the recorder made last (null when it made none).
Boss* RecorderBoss();
