// Stops: where the running fight pauses by itself, at every speed: a frame
// number, a hit either way, more boss shots in play than N, exports slower
// than T µs, a watched value that changes or meets a comparison
// ("phase == 3", "downTimer > 0"). The host checks them after every frame,
// so a stop lands on exactly the frame, fast-forward or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/debug/debug_info.h"
#include "lab/debug/watch_slot.h"
#include "lab/wire/protocol.h"

enum class LabStopKind { kFrame, kPlayerHit, kBossHit, kShots, kExportTime, kWatch };

struct LabStop {
    LabStopKind kind = LabStopKind::kFrame;
    bool enabled = true;
    int number = 0;             // the frame, N shots, T µs
    std::string expression;     // kWatch: the value
    HostCompare compare = HostCompare::kChanges;
    double value = 0;
    // A comparison stops where it becomes true; with whileTrue on every
    // frame it holds.
    bool whileTrue = false;
    bool compiled = false;      // kWatch: the expression reads as a number in this build
    WatchSlot slot{};
    std::string error;
};

struct LabStops {
    std::vector<LabStop> stops;
    std::vector<int> marks;  // frames where a stop paused the fight in this session, for the timeline
};

// The stops as the watch list keeps them beside the boss (<boss>.watch.json,
// its "stops"): [{"kind": "watch", "on": true, "condition": "phase > 1",
// "while_true": false}, {"kind": "frame", "on": true, "number": 600}, ...].
// Entries that cannot be read are left out.
nlohmann::json LabStopsToJson(const LabStops& stops);
void LabStopsFromJson(const nlohmann::json& json, LabStops* stops);

// "phase == 3", "g_state->phase > 1", "state.timer changes", as the Watch
// reads them (ParseWatchCondition): false with one line in *error when it is
// not that shape or the value not a number.
bool ParseLabStopCondition(const std::string& text, LabStop* stop, std::string* error);

// (Re)compiles the watch stops against this build's debug information.
void CompileLabStops(LabStops* stops, const DebugInfo& info);

// What a run from `frame` must ask of the host: flags, limits, the watch
// slots and conditions (appended after `slots` already in the request), and
// the frame the run must not go past (-1: none).
struct LabStopPlan {
    std::uint32_t flags = 0;
    int shots = 0;
    int exportUs = 0;
    std::vector<WatchSlot> slots;
    std::vector<HostWatchCondition> conditions;
    int frameLimit = -1;
};
LabStopPlan PlanLabStops(const LabStops& stops, int frame, int firstSlot);

// "a boss shot hit the player", "phase == 3", for the notice and the tab.
std::string DescribeLabStop(const LabStop& stop);
// Why the host stopped, in words; `which`, when not empty, names what did
// it ("boss shot 17").
std::string DescribeHostStop(const LabStops& stops, HostStop stop, int condition, int frame,
                             const std::string& which = "");
const char* CompareText(HostCompare compare);
