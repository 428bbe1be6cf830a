// The session's own record, for the files that work on it and nothing else:
// host_session.cpp (opening, the input, the operations' starts),
// session_steps.cpp (the operations' steps as the hosts answer),
// session_queries.cpp (what it holds, what its host is asked) and
// session_forks.cpp (forks for tools that branch the fight).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lab/session/checkpoint_store.h"
#include "lab/session/host_process.h"
#include "lab/session/host_session.h"
#include "lab/session/scene_mirror.h"
#include "lab/session/sealed_boss.h"
#include "lab/session/snapshot_policy.h"

// One load of the boss: its bytes, its host and the snapshots of it.
struct Lineage {
    SealedBoss boss;
    HostProcess* host = nullptr;
    std::vector<Snapshot> snapshots;  // by frame
    std::string bossImagePath;
    std::string bossShotImagePath;
    std::string slotProblem;
    std::string bossImageFailure;
    std::string bossShotImageFailure;
    bool bossImageLoaded = false;
    bool bossShotImageLoaded = false;
    std::uint64_t loadBias = 0;
    std::uint64_t records = 0;  // the host's table of the bench's records (HostHello)
};

enum class StepKind {
    kSpawn,          // start a host on the fresh load; wait for its kHello
    kSnapshotZero,   // the host (at frame 0) makes the snapshot of frame 0
    kEnsureHost,     // a host at `frame` or before it, forked from a snapshot if need be
    kForkTemp,       // a fork of the snapshot of frame 0 for a replay
    kRun,            // run the host (or the replay's fork) up to `frame`
};

struct Step {
    StepKind kind;
    int frame;
};

enum class OpKind { kNone, kAdvance, kSeek, kRestart, kReload, kReplay };

struct Operation {
    OpKind kind = OpKind::kNone;
    std::vector<Step> steps;
    std::size_t next = 0;
    bool sent = false;               // the current step's request is out
    HostProcess* talking = nullptr;  // whom the current step waits for
    Snapshot* forkingFrom = nullptr;
    HostAdvance advance;
    int target = 0;
    int progressFrame = 0;
    bool cancelled = false;
    bool hostFailed = false;  // it failed because a host crashed, hung or exited
    // A reload: the new load until it has proved itself.
    Lineage fresh;
    bool freshStarted = false;
    HostProcess* replay = nullptr;
    std::chrono::steady_clock::time_point started;
};

struct HostSession {
    std::string bossPath;
    HostSessionOptions options;
    SharedMapping scene{-1, nullptr, 0};
    Lineage lineage;

    // The records of the frame on screen, copied out of the scene.
    SceneMirror mirror;

    int frame = 0;
    std::vector<std::uint8_t> input;  // of the frames from inputBase on
    int inputBase = 0;                // frames whose input was let go
    int keepSnapshot = -1;  // a frame whose snapshot is always kept (KeepHostSessionSnapshot)
    // The hits of every frame a host of this load ran on the input as it is:
    // the session's host, or a replay's fork.
    std::vector<FrameHits> hits;
    FrameStats last{};
    int longestFarOutside = 0;
    int longestFarOutsideShot = -1;

    // Checkpoint hashes of this load, for the input as it is.
    CheckpointStore checkpoints;

    // The last failure of one of its hosts, kept until it is cleared (the
    // window's report and the timeline's mark read it here).
    HostFailure failure;
    int crashFrame = -1;
    std::string error;
    int loadFailedAt = 0;  // the last load that failed: 1 the library, 2 the boss
    HostStop lastStop = HostStop::kNone;
    int lastStopCondition = -1;
    int reloadFrames = 0;
    double reloadMs = 0;

    Operation op;
};

// What the session's hosts are held to: its hang limit, and the bytes of the
// load they run (a new load in progress is overseen with its own).
HostOversight SessionOversight(const HostSession* session);
SnapshotPolicy SessionSnapshotPolicy(const HostSession* session);

// Ends the load's host and snapshots and lets go of its bytes.
void EndLineage(Lineage* lineage);

// A host of the session failed: the failure, taken from the host, which is
// about to go, is the session's now.
void FailSession(HostSession* session, HostFailure&& failure);

// The input changed after `frame`: what was known of later frames is not.
void ForgetSessionAfter(HostSession* session, int frame);

// The input's length in frames, the frames let go included.
inline int SessionInputLength(const HostSession* session) {
    return session->inputBase + static_cast<int>(session->input.size());
}

// Operations: one begins (false when another is under way), and ends.
bool BeginSessionOp(HostSession* session, OpKind kind, std::vector<Step> steps);
void FinishSessionOp(HostSession* session);
