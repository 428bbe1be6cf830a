// Plain, blocking work on one plug-in host process, for tools that branch a
// fight many ways (the dodge search): fork a host as it stands, run frames on
// it and take what each frame did. The lab's window uses the asynchronous
// HostSession instead; both speak the same messages. Forks of a session's
// hosts come from session_forks.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lab/engine/frame_stats.h"
#include "lab/media/heatmap.h"
#include "lab/session/host_process.h"

// Gives the host a scene of its own to draw into (a memfd made with
// CreateSharedMapping, sizeof(HostScene)), so what it draws never reaches
// the window's frame. The caller keeps its mapping.
bool GiveHostScene(HostProcess* host, const HostOversight& oversight, int sceneFd, std::string* error);

// Waits for the answer of `type` to a request just sent, its payload copied
// out. False with *error when the host ended instead (host->failure says
// how).
bool AwaitHostAnswer(HostProcess* host, const HostOversight& oversight, HostMessage type, std::string* payload,
                     std::string* error);

// A fork of `host` as it stands; `host` stays where it is. Null with
// host->failure set (when it ended) or *error.
HostProcess* ForkHost(HostProcess* host, const HostOversight& oversight, std::string* error);

struct HostRunOptions {
    bool values = false;          // each checkpoint with the records' values
    int checkpointInterval = 0;   // checkpoints at multiples of it (1: every frame)
    bool checkpointAtEnd = false;
    bool draw = false;            // the last frame into the host's scene
    bool heatmap = false;         // every frame into the host's heatmap (TakeHostHeatmap)
    std::uint32_t stopFlags = 0;  // kRunStopOn* (a stop on a hit on the player ends the run there)
};

struct HostCheckpointSeen {
    HostCheckpointHashes hashes;
    std::int32_t groupSizes[4];
    std::vector<std::int32_t> values;  // empty without values
};

struct HostRunResult {
    std::vector<FrameStats> frames;  // one per frame run
    std::vector<HostCheckpointSeen> checkpoints;
    HostStop stop = HostStop::kNone;
    bool ended = false;  // the host failed: host->failure says how
};

// Runs `count` frames on these pads from where the host stands and waits.
// False when the host failed (result->ended) or could not be asked.
bool RunHostFrames(HostProcess* host, const HostOversight& oversight, const std::uint8_t* pads, int count,
                   const HostRunOptions& options, HostRunResult* result);

// What the host gathered in runs with `heatmap` set since the last take
// (the host starts afresh after each). False with *error when the host
// failed (host->failure says how) or sent what is not a heatmap.
bool TakeHostHeatmap(HostProcess* host, const HostOversight& oversight, Heatmap* heatmap, std::string* error);
