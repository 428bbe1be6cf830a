// The lab's session: the boss file, the input of every frame and the frame
// on screen belong to the lab; the plug-in, the simulation and the drawing
// live in a plug-in host (the session's host), with forks of it stopped at
// earlier frames (snapshots) so any frame is reached by running on from the
// nearest one.
//
// Everything that makes a host work is asynchronous: it starts, and
// PollHostSession reports when it is done. The window polls a little each
// pass and stays responsive; the headless commands and the tests wait
// (WaitHostSession). While an operation is under way no other may start.
//
// When its host crashes, hangs or exits, the session stays: it stands at
// the frame last drawn, the failure says what happened, and any earlier
// frame can still be reached from a snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/engine/boss_library.h"
#include "lab/engine/frame_stats.h"
#include "lab/engine/state_values.h"
#include "lab/media/heatmap.h"
#include "lab/session/host_failure.h"
#include "lab/wire/protocol.h"
#include "lab/wire/shared_memory.h"

struct HostSession;
struct Simulation;

struct HostSessionOptions {
    bool wallClock = false;     // the kit's clock follows real time (a window shows the frames)
    double hangSeconds = 2.0;   // an export running longer is a hang
    // Snapshots: a fork of the host at most every `snapshotSpacing` frames
    // near the frame being worked on, sparser further away (one in 1/8 of
    // the distance), never more than `maxSnapshots`. 0: none (a headless run
    // only goes forward).
    int snapshotSpacing = 0;
    int maxSnapshots = 48;
    // Checkpoint hashes the session keeps of every frame that is a multiple
    // of this, so an autosave needs no host; 0: none.
    int checkpointInterval = 60;
    // Every frame's positions kept for trails (the window); costs a walk
    // over up to 1,024 shots a frame.
    bool trails = false;
    // Boss shots that stay far outside the screen followed (`check`): also
    // a walk over the boss's shots a frame.
    bool lostShots = false;
    // Frame 0 drawn when the session opens, as a window shows it. A command
    // that draws nothing leaves it out, and the host never loads the
    // overlay's font.
    bool drawOpening = true;
    // Hosts forked from this lab instead of started anew (see
    // HostStart::direct): for the lab's headless commands only.
    bool directHost = false;
    // Off: no frame's hits are kept (HostSessionHits stays empty), so that
    // with ForgetHostSessionInputBefore a run forward of any length holds
    // the same memory (`run`).
    bool keepHits = true;
    // Looked at while the session waits for a host: non-zero stops the wait
    // (a headless command that got SIGINT).
    int (*interrupted)() = nullptr;
    // Told of a host of this session that failed while it still lives
    // (HostOversight::caught): the plug-in's memory can be read there.
    void (*caught)(void* context, pid_t pid, const WatchBases& bases) = nullptr;
    void* caughtContext = nullptr;
};

// How opening failed.
enum class HostOpenFailure {
    kNone,
    kBadLibrary,  // the file or the library is unusable: missing, incomplete, exports (exit 3)
    kBadBoss,     // DLL_Create gave no usable boss (exit 3)
    kCrashed,     // the plug-in crashed, hung or exited while loading (exit 4)
    kNoHost,      // no host process could be started (exit 2)
    kInterrupted, // options.interrupted asked to stop
};

// Reads the boss file, starts a host on it and waits until the boss is made
// (or the host fails: *failure and *error say how). Null on failure.
HostSession* OpenHostSession(const std::string& bossPath, const HostSessionOptions& options,
                             HostOpenFailure* how, std::string* error, HostFailure* failure);
void CloseHostSession(HostSession* session);

// ---- what the session holds ------------------------------------------------

int HostSessionFrame(const HostSession* session);  // the frame on screen
const std::vector<std::uint8_t>& HostSessionInput(const HostSession* session);
// The records of the frame on screen (a copy in the lab: reading it is safe).
const Simulation* HostSessionSimulation(const HostSession* session);
// The pixels of the frame on screen (kKitScreenWidth * kKitScreenHeight,
// 0x00RRGGBB). The kit's frame (KitFramePixels) is the last opened session's.
const std::uint32_t* HostSessionPixels(const HostSession* session);
// The positions of the last frames up to the frame on screen, for trails
// (sessions opened with `trails`).
const HostTrail& HostSessionTrail(const HostSession* session);
const FrameStats& HostSessionLastFrameStats(const HostSession* session);
// Entry i: the hits of frame i, for the frames a host of the running build
// has run on the input as it is (the session's host or a replay's fork).
const std::vector<FrameHits>& HostSessionHits(const HostSession* session);
const std::string& HostSessionBossPath(const HostSession* session);
BossDigest HostSessionDigest(const HostSession* session);
const std::string& HostSessionBossImagePath(const HostSession* session);
const std::string& HostSessionBossShotImagePath(const HostSession* session);
bool HostSessionBossImageLoaded(const HostSession* session);
bool HostSessionBossShotImageLoaded(const HostSession* session);
// Why an image did not load ("missing", "damaged PNG: ..."), "" when it did.
const std::string& HostSessionBossImageFailure(const HostSession* session);
const std::string& HostSessionBossShotImageFailure(const HostSession* session);
// Both as one sentence ("" when both load), for run's summary and the window.
std::string HostSessionImageProblems(const HostSession* session);
const std::string& HostSessionSlotProblem(const HostSession* session);  // at load
std::uint64_t HostSessionLoadBias(const HostSession* session);
// What the Watch's roots are measured from in the session's hosts (the load
// bias, the bench's records): the same in every host of the running build.
WatchBases HostSessionWatchBases(const HostSession* session);
// The boss library's bytes the running build was loaded from (a sealed
// memfd: read its debug information from it).
int HostSessionBossFd(const HostSession* session);
int HostSessionPid(const HostSession* session);  // the session's host, -1 none
int HostSessionSnapshotCount(const HostSession* session);
// A frame to go back to often and at once (a practice loop's start): the
// next run that passes it leaves a snapshot there, and none of the thinning
// takes it away, until another frame (or -1, none) is kept instead. Only in
// a session that keeps snapshots.
void KeepHostSessionSnapshot(HostSession* session, int frame);
std::vector<int> HostSessionSnapshotFrames(const HostSession* session);
std::vector<int> HostSessionSnapshotPids(const HostSession* session);
// Boss shots far outside the screen, as the host counted them (with the
// lostShots option; 0 without).
int HostSessionLongestFarOutside(const HostSession* session, int* shot);

// The last failure of a host of this session, kind kNone when none; and the
// frame it happened at (-1 when none), which a timeline marks. Both are kept
// until cleared (a restart clears them).
const HostFailure& HostSessionFailure(const HostSession* session);
int HostSessionCrashFrame(const HostSession* session);
void ClearHostSessionFailure(HostSession* session);

// The session's checkpoint hashes, known without asking a host, for a
// recording of its input: those of the frames that are multiples of the
// interval from the start for as long as all are known, and of the input's
// last frame when everything up to it is. Returns how many frames of the
// input they cover (the input's length when all).
std::uint32_t HostSessionKnownCheckpoints(const HostSession* session, std::uint32_t interval,
                                          std::vector<std::uint32_t>* frames, std::vector<StateHashes>* hashes);

// Asks the host whether the boss and its shots still keep the image slots
// DLL_Create was given ("" when they do). False when no host answers.
bool QueryHostSessionSlots(HostSession* session, std::string* problem);

// The heatmap the host gathered in advances with `heatmap` set, since the
// last take. False when no host answers.
bool TakeHostSessionHeatmap(HostSession* session, Heatmap* heatmap);

// ---- the input ---------------------------------------------------------------

// Live input from `frame` on: the input after it is dropped (its length goes
// to *dropped), then `pad` is appended `count` times.
void AppendHostSessionPads(HostSession* session, int frame, std::uint8_t pad, int count, int* dropped);
// Replaces the input (a recording opened, a command's input).
void SetHostSessionInput(HostSession* session, const std::vector<std::uint8_t>& input);

// Lets go of the input of the frames before `frame` (at most the frame on
// screen), for a command that only runs forward and adds the input as it
// goes (AppendHostSessionPads). HostSessionInput then starts at the first
// frame kept; seeks, restarts, reloads and replays, which run from frame 0,
// are refused.
void ForgetHostSessionInputBefore(HostSession* session, int frame);

// ---- operations ----------------------------------------------------------------

// What a run reports as it goes, for the headless commands.
struct HostRunListener {
    void* context = nullptr;
    void (*frame)(void* context, int frameIndex, const FrameStats& stats) = nullptr;
    void (*checkpoint)(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) = nullptr;
    // The advance's watches after the frame (NaN: unreadable).
    void (*watches)(void* context, int frameIndex, const double* values, int count) = nullptr;
    // A stop met where the advance goes on through stops (`frame`: the state
    // after the frame that met it).
    void (*stopped)(void* context, int frame, HostStop stop, int condition) = nullptr;
};

struct HostAdvance {
    bool draw = true;              // the last frame, into the scene
    bool drawEvery = false;        // every frame (a drawn headless run)
    bool values = false;           // every checkpoint with its values
    bool checkpointAtEnd = false;  // the last frame run is a checkpoint for the listener
    std::vector<HostCheckpointHashes> expected;  // values come for those that differ
    std::uint32_t stopFlags = 0;   // kRunStopOn*
    int stopShots = 0;
    int stopExportUs = 0;
    bool heatmap = false;          // the host adds every frame to its heatmap (TakeHostSessionHeatmap)
    std::vector<WatchSlot> watches;              // read after every frame, for the listener
    std::vector<HostWatchCondition> conditions;  // stop when one is met
    bool throughStops = false;     // tell the listener of each stop and go on to the target
    HostRunListener listener;
};

// Runs the recorded input from the frame on screen up to `target` (at most
// the input's length).
bool StartHostAdvance(HostSession* session, int target, const HostAdvance& advance);
// Goes to `frame` (0 to the input's length) from the nearest snapshot or the
// session's host, whichever is nearer, and draws it. The input is kept.
bool StartHostSeek(HostSession* session, int frame);
// Frame 0 with no input, from the snapshot of frame 0 (a fresh plug-in).
bool StartHostRestart(HostSession* session);
// Reads the boss file anew, starts a host on it and runs the input up to
// `target`. When the new build does not load, the running one stays (false
// now, or a failure when PollHostSession finishes). The re-run tells
// `advance`'s listener of its frames (its watches: none, they are the old
// build's), and draws the last.
bool StartHostReload(HostSession* session, int target, const HostAdvance& advance = HostAdvance{});
// Replays the input up to `target` on a fork of frame 0, for the listener
// (checkpoints with values when asked, watches, stops gone through): the
// frame on screen and the session's host stay as they are.
bool StartHostReplay(HostSession* session, int target, const HostAdvance& advance);

enum class HostPoll {
    kIdle,        // nothing under way
    kBusy,        // still working
    kDone,        // the operation just finished
    kFailed,      // it failed without a host failing (HostSessionError says why)
    kHostFailed,  // a host crashed, hung or exited (HostSessionFailure says how)
};

// Moves the operation on, waiting up to waitMs (0: not at all, -1: until
// it is done or failed).
HostPoll PollHostSession(HostSession* session, int waitMs);
// Polls until the operation is done or failed, or options.interrupted says
// stop (then kBusy: the operation is still under way).
HostPoll WaitHostSession(HostSession* session);
bool HostSessionBusy(const HostSession* session);
// How far the operation is: the frame reached and the frame it goes to.
void HostSessionProgress(const HostSession* session, int* frame, int* target);
// Where the host the operation waits on stands now, as its control block
// says (never late, unlike progress), and the export it is in ("" none).
int HostSessionLiveFrame(const HostSession* session, std::string* inExport);
// Asks the operation to stop where it is; PollHostSession then finishes it.
void CancelHostSession(HostSession* session);
// The reason the last advance stopped early (kNone when it ran to the end),
// and for kWatch, which condition.
HostStop HostSessionLastStop(const HostSession* session);
int HostSessionLastStopCondition(const HostSession* session);
// What the last reload did: the frames re-run and how long it took.
void HostSessionReloadFigures(const HostSession* session, int* framesRerun, double* milliseconds);
// The error of the last operation that failed without a host failing (a
// reload whose file does not load, a snapshot that could not be made).
const std::string& HostSessionError(const HostSession* session);
