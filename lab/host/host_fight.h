// The fight as a plug-in host runs it: one boss file, the input of every
// frame (the six pad bits, one byte a frame) and the live plug-in and
// simulation running it, in this process. The same boss with the same input
// gives the same records frame by frame, so any frame can be reached again
// by running the input from a fresh plug-in. The lab's own session
// (lab/session/host_session.h) keeps the input and runs this in its hosts.
//
// Frames are counted from 0: HostFightFrame is how many frames have run, and
// input[i] is the pad of the frame that took the count from i to i + 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/engine/frame_stats.h"

struct HostFight;
struct Simulation;
struct BossLibrary;

// Loads the boss, makes the simulation, loads the images and places the
// player, with every per-run state of the bench reset. The kit must be
// running (headless or not). Null on failure, with one line in *error.
HostFight* OpenHostFight(const std::string& bossPath, std::string* error);
// The same on a library already loaded; the fight takes it (and unloads it
// on failure).
HostFight* OpenHostFightOnLibrary(BossLibrary* library, const std::string& bossPath,
                                  std::string* error);
void CloseHostFight(HostFight* fight);

// Runs one frame on live input. A fight that stands before the end of its
// recorded input drops that recorded future first; the pad is then appended.
// With draw set the frame is cleared and drawn (not presented).
void StepHostFight(HostFight* fight, std::uint8_t pad, bool draw);

// Runs one frame on `pad` without keeping it: for a process (the plug-in
// host) whose input and hits are kept by the lab. Not drawn.
void AdvanceHostFight(HostFight* fight, std::uint8_t pad);
// Clears and draws the frame the fight stands at.
void DrawHostFight(HostFight* fight);

// Runs the next recorded frame; only when HostFightFrame < input length.
void StepHostFightRecorded(HostFight* fight, bool draw);

// Starts again at frame 0 with a fresh copy of the same plug-in (none of its
// static state survives) and no input.
bool RestartHostFight(HostFight* fight, std::string* error);

// Goes to `frame` (0 to the input length): a fresh plug-in runs the recorded
// input up to it without drawing, then that frame is drawn. The input is kept.
bool SeekHostFight(HostFight* fight, int frame, std::string* error);

struct HostFightReloadReport {
    double milliseconds;  // loading, making and re-running
    int framesRerun;
};

// Loads the boss file anew (it may have been rebuilt) and runs the same input
// to the current frame. On failure the running plug-in stays, *error says why.
bool ReloadHostFight(HostFight* fight, HostFightReloadReport* report, std::string* error);

// Sets the recorded input of a fresh fight (frame 0), e.g. from a file.
// Fails when the fight has already run frames.
bool SetHostFightInput(HostFight* fight, const std::vector<std::uint8_t>& input,
                       std::string* error);

int HostFightFrame(const HostFight* fight);
const std::vector<std::uint8_t>& HostFightInput(const HostFight* fight);
const Simulation* HostFightSimulation(const HostFight* fight);
const FrameStats& HostFightLastFrameStats(const HostFight* fight);
// Entry i: the hits of frame i, for frames 0 to HostFightFrame - 1.
const std::vector<FrameHits>& HostFightHits(const HostFight* fight);
const BossLibrary* HostFightBossLibrary(const HostFight* fight);
const std::string& HostFightBossPath(const HostFight* fight);
// The two image paths the plug-in gave at the last start ("" for null).
const std::string& HostFightBossImagePath(const HostFight* fight);
const std::string& HostFightBossShotImagePath(const HostFight* fight);
// Why each of them did not load at the last start, in the kit's words
// ("missing", "damaged PNG: ..."); "" when it loaded.
const std::string& HostFightBossImageFailure(const HostFight* fight);
const std::string& HostFightBossShotImageFailure(const HostFight* fight);
