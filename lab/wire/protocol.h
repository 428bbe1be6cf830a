// What the lab and its plug-in host processes say to each other.
//
// The boss plug-in runs in a host process, never in the lab itself: a
// plug-in that crashes, hangs or calls exit ends its host, and the lab,
// which owns the session (boss path, input, recordings, autosaves), reports
// it and goes on. Each host process has its own stream socket to the lab (one
// end of a socketpair) and its own small control block in shared memory; all
// hosts of a session draw into one shared scene (the frame's pixels and the
// records behind it).
//
// Messages are a HostMessageHeader and `size` bytes of payload, in this
// machine's own layout: both ends are the same program, of the same build
// (kHostProtocolVersion makes sure). The set:
//
//   lab -> host
//     kRun     HostRunRequest, pads[count], HostCheckpointHashes[expected],
//              int32 snapshotFrames[snapshotCount], WatchSlot[watchCount],
//              HostWatchCondition[conditionCount]
//              Run `count` frames on these pads. The host answers with any
//              number of kProgress, kCheckpoint and kSnapshot (a snapshot left at
//              each of the snapshot frames), then kRunDone. With watches, the
//              host reads them after every frame (its own memory, never
//              faulting) and may stop on a condition over them.
//     kFork    (empty) Make a fork of this host as it stands (fork(), so the
//              plug-in's statics and heap come along); answered by kForked.
//              The original stays where it is.
//     kQuery   (empty) Answered by kFacts.
//     kQuit    (empty) End, with status 0. Closing the socket does the same.
//     kTakeHeatmap  (empty) Answered by kHeatmap: what runs with
//              kRunHeatmap gathered since the last kTakeHeatmap.
//     kUseScene  (empty, with a HostScene's memfd as descriptor) Draw from
//              now on into this scene instead: a fork that renders frames
//              for something else than the window (a clip) must not draw
//              over the frame on screen. Answered by kSceneTaken.
//
//   host -> lab
//     kHello       HostHello, texts: the plug-in loaded (or why not). The
//                  first message of a host started anew; it begins with the
//                  protocol version, which the lab checks before it reads
//                  anything else.
//     kProgress    HostProgress: a long run's frame, about ten times a second.
//     kCheckpoint  HostCheckpoint, values[valueCount]: the state at a frame.
//     kSnapshot    HostForked, and the fork's socket and control block as
//                  descriptors: a snapshot made during a run (a checkpoint the
//                  lab can rewind to).
//     kRunDone     HostRunDone, HostFrameStats[framesRun], then with watches
//                  double values[framesRun][watchCount] (NaN: unreadable).
//     kForked      HostForked and two descriptors, as kSnapshot.
//     kFacts       HostFacts, texts.
//     kCrashed     (empty) The host's fault handler has filled in the
//                  control block and waits to be ended.
//     kHeatmap     the heatmap's bytes (lab/wire/heatmap_message.h).
//
// A texts payload is NUL-terminated strings one after another.
#pragma once

#include <csignal>
#include <cstdint>

#include "lab/debug/watch_slot.h"

// Raised whenever a message or a shared block changes, so a host of another
// build (a veldrake-lab elsewhere on the path, a stale one left in a build
// folder) is refused at its first message instead of misread.
constexpr std::uint32_t kHostProtocolVersion = 2;

enum class HostMessage : std::uint32_t {
    kRun = 1,
    kFork = 2,
    kQuery = 3,
    kQuit = 4,
    kTakeHeatmap = 5,
    kUseScene = 6,

    kHello = 100,
    kProgress = 101,
    kCheckpoint = 102,
    kSnapshot = 103,
    kRunDone = 104,
    kForked = 105,
    kFacts = 106,
    kCrashed = 107,
    kHeatmap = 108,
    kSceneTaken = 109,
};

struct HostMessageHeader {
    HostMessage type;
    std::uint32_t size;  // payload bytes
};

// The signal the lab sends to a host whose export does not return: the
// host's fault handler answers it with the stack, as it does a fault.
inline int HostHangSignal() { return SIGRTMIN + 2; }
// The signal the host raises itself when the plug-in calls exit(): its fault
// handler answers it as it does a fault, so the lab reads where it was called.
inline int HostExitSignal() { return SIGRTMIN + 3; }

// A payload larger than this is a broken peer, not a message.
constexpr std::uint32_t kHostMaxPayload = 64u << 20;

// kRun's flags.
enum HostRunFlags : std::uint32_t {
    kRunDraw = 1u << 0,              // draw the last frame into the scene, with its records
    kRunValues = 1u << 1,            // every checkpoint carries its values
    kRunCheckpointAtEnd = 1u << 2,   // the last frame is a checkpoint too
    kRunStopOnPlayerHit = 1u << 3,   // stop after a frame with a boss shot on the player
    kRunStopOnBossHit = 1u << 4,     // stop after a frame with a player shot on the boss
    kRunStopOnShots = 1u << 5,       // stop once more than stopShots boss shots are in play
    kRunStopOnExportUs = 1u << 6,    // stop after a frame whose exports took over stopExportUs
    kRunDrawEvery = 1u << 7,         // draw every frame (what a drawn headless run measures)
    kRunStopOnMismatch = 1u << 8,    // stop after a checkpoint that differs from the expected one
    kRunHeatmap = 1u << 9,           // add every frame to the host's heatmap (see kTakeHeatmap)
    kRunTrails = 1u << 10,           // keep every frame's positions for trails; a drawn frame's go into the scene
    kRunLostShots = 1u << 11,        // follow the boss shots that stay far outside the screen (`check`)
};

struct HostRunRequest {
    std::int32_t fromFrame;           // where the host must stand: a check against mix-ups
    std::int32_t count;               // frames to run; that many pad bytes follow
    std::uint32_t flags;              // HostRunFlags
    std::int32_t checkpointInterval;  // checkpoints at frames that are multiples of it; 0 none
    std::int32_t expectedCount;       // HostCheckpointHashes that follow the pads
    std::int32_t snapshotCount;       // frames (ascending) to leave a snapshot at, after those
    std::int32_t stopShots;
    std::int32_t stopExportUs;
    std::int32_t watchCount;      // WatchSlots that follow the snapshot frames
    std::int32_t conditionCount;  // HostWatchConditions that follow the slots
};

// A stop on a watched value: after a frame where it changed, or where it
// compares so with `value`: where it becomes so (it did not before the
// frame), or with whileTrue on every frame it holds. A value that cannot be
// read meets no condition.
using HostCompare = WatchCompare;

struct HostWatchCondition {
    std::int32_t slot;  // index into the request's WatchSlots
    HostCompare compare;
    double value;
    std::int32_t whileTrue;
    std::int32_t pad;
};

struct HostCheckpointHashes {
    std::int32_t frame;
    std::uint32_t pad;
    std::uint64_t group[4];  // player, player shots, boss, boss shots (StateHashes)
};

// One checkpoint as the host found it. With values, valueCount int32 follow:
// the four groups one after another, each as StateValues lays it out.
// Values come with every checkpoint under kRunValues, and otherwise with
// those whose hashes differ from the expected ones the request carried.
struct HostCheckpoint {
    HostCheckpointHashes hashes;
    std::int32_t groupSizes[4];  // values of each group; all 0 without values
    std::int32_t valueCount;
    std::int32_t differs;  // an expected checkpoint was given for this frame and differs
};

struct HostProgress {
    std::int32_t frame;
};

// Why a run ended before its count.
enum class HostStop : std::int32_t {
    kNone = 0,  // ran every frame
    kCancelled = 1,
    kPlayerHit = 2,
    kBossHit = 3,
    kShots = 4,
    kExportTime = 5,
    kMismatch = 6,
    kWatch = 7,  // a HostWatchCondition was met (stopCondition says which)
};

struct HostRunDone {
    std::int32_t frame;      // where the host stands now
    std::int32_t framesRun;  // HostFrameStats of each follow
    HostStop stop;
    // Boss shots in play wholly far outside the screen: the longest run of
    // frames of one shot since the plug-in was loaded, and which shot.
    std::int32_t longestFarOutside;
    std::int32_t longestFarOutsideShot;
    std::int32_t drawn;  // the scene holds this frame's pixels and records
    std::int32_t stopCondition;  // kWatch: which condition
    std::int32_t watchCount;     // double watchValues[framesRun][watchCount] follow the frames' stats
};

// What one frame did, as the lab's statistics and timeline keep it.
struct HostFrameStats {
    float updateUs;
    float updateShotUs;
    std::int32_t bossShots;    // in play after the frame
    std::int32_t playerShots;  // in play after the frame
    std::int32_t hitsOnBoss;
    std::int32_t hitsOnPlayer;
    std::int32_t allocations;    // heap allocations inside the two exports
    std::int32_t nullShotCount;  // DLL_UpdateShot left null shots with this count; 0 none
};

// Texts after it: the error ("" when loaded), the boss image path and the
// boss-shot image path the plug-in gave, the slot problem ("" none), and why
// each image did not load ("" when it did).
struct HostHello {
    std::uint32_t version;    // kHostProtocolVersion; first, whatever else changes
    std::int32_t loaded;      // 1: the boss is made and the images loaded
    std::int32_t failedAt;    // when not: 1 the library (load, exports), 2 the boss (DLL_Create)
    std::int32_t pid;
    std::uint64_t loadBias;   // where the plug-in was mapped, for its debug information
    std::int32_t bossImageLoaded;
    std::int32_t bossShotImageLoaded;
    // The host's {Boss*, Player*}, the records the bench holds, for the
    // Watch's roots `boss` and `player` (WatchBases::records); forks keep it.
    std::uint64_t records;
};

struct HostForked {
    std::int32_t pid;
    std::int32_t frame;
};

// Texts after it: the slot problem at this frame ("" none).
struct HostFacts {
    std::int32_t frame;
};
