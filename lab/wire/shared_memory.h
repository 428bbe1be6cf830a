// The shared memory between the lab and its plug-in hosts.
//
// HostControl: one per host process, written by the host as it works and read
// by the lab at any time, even while the host hangs or after it died. It is
// what lets the lab say which export ran at which frame, and notice an export
// that does not return.
//
// HostScene: one per session, shared by all its hosts. The host asked to draw
// draws the frame straight into `pixels` (the kit's frame lives there) and
// copies the records behind it after; the lab's window shows the pixels and
// its inspector the records. Only one host draws at a time and the lab reads
// the scene only between requests, so nothing in it is locked.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "kit/kit.h"
#include "lab/debug/thread_registers.h"
#include "plugin/boss_plugin.h"

// What a host is doing, for naming the place of a fault.
enum class HostActivity : std::int32_t {
    kIdle = 0,
    kLoading = 1,      // dlopen (static constructors) and DLL_Create
    kExport = 2,       // inside exportIndex
    kFrameWalk = 3,    // the frame's own code: moves, hit tests
    kDrawing = 4,      // the frame's drawing
    kCopying = 5,      // taking a checkpoint or copying records into the scene
};

enum class HostDeath : std::int32_t {
    kNone = 0,
    kSignal = 1,  // a fault handler caught a signal (SIGSEGV, SIGABRT, ...)
    kHang = 2,    // the lab asked for the host's stack because an export hung
    kExit = 3,    // the plug-in called an exit function (exitStatus), caught on the way
};

constexpr int kHostMaxPcs = 48;

struct HostControl {
    std::uint32_t magic;
    std::int32_t pid;

    std::atomic<std::int32_t> frame;     // frames run: the frame the host stands at
    std::atomic<std::int32_t> activity;  // HostActivity
    std::atomic<std::int32_t> exportIndex;  // which of the six (kBossExports order), -1 none
    std::atomic<std::int64_t> busySinceNs;  // CLOCK_MONOTONIC when the export began; 0 none
    std::atomic<std::int32_t> cancel;       // the lab asks a run to stop after its frame
    std::atomic<std::int32_t> quitting;     // the host is ending on purpose

    // The boss's shot array as the last export left it, to name the shot a
    // fault in the frame's walks was reading.
    std::atomic<std::uint64_t> bossShots;
    std::atomic<std::int32_t> bossShotCount;

    // Filled by the fault handler before it sends kCrashed.
    std::atomic<std::int32_t> death;  // HostDeath
    std::int32_t signal;
    std::int32_t signalCode;
    std::uint64_t faultAddress;
    ThreadRegisters registers;       // the interrupted context, for unwinding from outside
    std::int32_t pcCount;
    std::uint64_t pcs[kHostMaxPcs];  // glibc's own walk of the stack from the handler
    char exception[256];             // an uncaught exception's type and what()
    std::int32_t exitStatus;         // kExit: the status the plug-in asked for
};

constexpr std::uint32_t kHostControlMagic = 0x56484354;  // "VHCT"

// Trails: where the player (index 0) and each boss shot (index 1 + i) were
// in each of the last frames, in whole pixels of their hit boxes' centres;
// kTrailGone where a shot was not in play.
constexpr int kTrailFrames = 120;
constexpr int kTrailShots = 1024;
constexpr std::int16_t kTrailGone = -32768;

struct HostTrail {
    std::int32_t frames;  // frames held, oldest first, up to kTrailFrames
    std::int32_t shots;   // boss shots held a frame, up to kTrailShots
    std::int16_t points[kTrailFrames][kTrailShots + 1][2];
};

// Room for boss shots in the scene. A plug-in may claim more; the records
// copied stop here and the scene says how many there were.
constexpr int kSceneMaxBossShots = 1 << 20;
constexpr int kSceneMaxPlayerShots = 1024;

struct HostScene {
    std::uint32_t pixels[kKitScreenWidth * kKitScreenHeight];
    std::int32_t frame;  // the frame drawn, -1 none yet
    std::int32_t bossShotCount;    // as the plug-in gave it
    std::int32_t bossShotsCopied;  // how many of them are in bossShots
    std::int32_t bossShotsNull;    // the plug-in's array was null
    std::int32_t playerShotCount;
    std::int32_t playerShotsCopied;
    Player player;
    Boss boss;
    HostTrail trail;  // the last frames' positions, up to the frame drawn
    Shot playerShots[kSceneMaxPlayerShots];
    Shot bossShots[kSceneMaxBossShots];
};

// A mapping of a memfd, made by one side and passed to the other.
struct SharedMapping {
    int fd;
    void* memory;
    std::size_t size;
};

// Makes an anonymous shared file of `size` bytes and maps it. False with
// errno set on failure.
bool CreateSharedMapping(const char* name, std::size_t size, SharedMapping* out);
// Maps a descriptor received from the other side.
bool OpenSharedMapping(int fd, std::size_t size, SharedMapping* out);
void ReleaseSharedMapping(SharedMapping* mapping);

inline HostControl* ControlOf(const SharedMapping& m) { return static_cast<HostControl*>(m.memory); }
inline HostScene* SceneOf(const SharedMapping& m) { return static_cast<HostScene*>(m.memory); }

std::int64_t MonotonicNowNs();

// The threads of this process, from /proc/self/task (-1 if unreadable). A
// fork is sound only with one: the fork has only the thread that forked, and
// whatever another thread held stays held.
int ThreadCount();
