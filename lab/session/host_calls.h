// Plain, blocking work on one plug-in host process, for tools that branch a
// fight many ways (the dodge search): copy a host as it stands, run frames on
// it and take what each frame did. The lab's window uses the asynchronous
// HostSession instead; both speak the same messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lab/engine/frame_stats.h"
#include "lab/session/host_process.h"
#include "lab/session/host_session.h"

// A copy of a session's runner (or of its frame-0 snapshot) that the caller
// owns and ends with EndFight. Null with *error when none could be made.
FightProcess* ForkSessionRunner(HostSession* session, std::string* error);
FightProcess* ForkSessionStart(HostSession* session, std::string* error);
// A copy of the session's nearest snapshot at or before `frame` (its
// ->frame says which); run it on with the session's input.
FightProcess* ForkSessionAt(HostSession* session, int frame, std::string* error);

// Gives the fight a scene of its own to draw into (a memfd made with
// SharedMappingCreate, sizeof(HostScene)), so what it draws never reaches
// the window's frame. The caller keeps its mapping.
bool GiveFightScene(FightProcess* fight, const FightWatch& watch, int sceneFd, std::string* error);

// Waits for the answer of `type` to a request just sent, its payload copied
// out. False with *error when the host ended instead (fight->failure says
// how).
bool AwaitFightAnswer(FightProcess* fight, const FightWatch& watch, HostMessage type, std::string* payload,
                      std::string* error);

// A copy of `fight` as it stands; `fight` stays where it is. Null with
// fight->failure set (when it ended) or *error.
FightProcess* ForkFight(FightProcess* fight, const FightWatch& watch, std::string* error);

struct FightRunOptions {
    bool values = false;          // each checkpoint with the records' values
    int checkpointInterval = 0;   // checkpoints at multiples of it (1: every frame)
    bool checkpointAtEnd = false;
    bool draw = false;            // the last frame into the fight's scene
    bool heatmap = false;         // every frame into the host's heatmap (TakeFightHeatmap)
    std::uint32_t stopFlags = 0;  // kRunStopOn* (a stop on a hit on the player ends the run there)
};

struct FightCheckpointSeen {
    HostCheckpointHashes hashes;
    std::int32_t groupSizes[4];
    std::vector<std::int32_t> values;  // empty without values
};

struct FightRunResult {
    std::vector<SessionFrameStats> frames;  // one per frame run
    std::vector<FightCheckpointSeen> checkpoints;
    HostStop stop = HostStop::kNone;
    bool ended = false;  // the host failed: fight->failure says how
};

// Runs `count` frames on these pads from where the fight stands and waits.
// False when the host failed (result->ended) or could not be asked.
bool RunFight(FightProcess* fight, const FightWatch& watch, const std::uint8_t* pads, int count,
              const FightRunOptions& options, FightRunResult* result);

// What the fight gathered in runs with `heatmap` set since the last take
// (the host starts afresh after each). False with *error when the host
// failed (fight->failure says how) or sent what is not a heatmap.
bool TakeFightHeatmap(FightProcess* fight, const FightWatch& watch, Heatmap* heatmap, std::string* error);

// The watch a session's processes run under (its hang limit, its boss's
// bytes for backtraces).
FightWatch HostSessionWatch(const HostSession* session);
