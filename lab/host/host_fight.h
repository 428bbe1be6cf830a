// A lab session: one boss file, the input of every frame (the six pad bits,
// one byte a frame) and the live plug-in and simulation running it. The same
// boss with the same input gives the same records frame by frame, so any
// frame can be reached again by running the input from a fresh plug-in.
//
// Frames are counted from 0: SessionFrame is how many frames have run, and
// input[i] is the pad of the frame that took the count from i to i + 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/engine/frame_stats.h"

struct LabSession;
struct Simulation;
struct BossLibrary;

// Loads the boss, makes the simulation, loads the images and places the
// player, with every per-run state of the bench reset. The kit must be
// running (headless or not). Null on failure, with one line in *error.
LabSession* SessionOpen(const std::string& bossPath, std::string* error);
// The same on a library already loaded; the session takes it (and unloads it
// on failure).
LabSession* SessionOpenLibrary(BossLibrary* library, const std::string& bossPath,
                               std::string* error);
void SessionClose(LabSession* session);

// Runs one frame on live input. A session that stands before the end of its
// recorded input drops that recorded future first; the pad is then appended.
// With draw set the frame is cleared and drawn (not presented).
void SessionStep(LabSession* session, std::uint8_t pad, bool draw);

// Runs one frame on `pad` without keeping it: for a process (the plug-in
// host) whose input and hits are kept by the lab. Not drawn.
void SessionAdvance(LabSession* session, std::uint8_t pad);
// Clears and draws the frame the session stands at.
void SessionDraw(LabSession* session);

// Runs the next recorded frame; only when SessionFrame < input length.
void SessionStepRecorded(LabSession* session, bool draw);

// Starts again at frame 0 with a fresh copy of the same plug-in (none of its
// static state survives) and no input.
bool SessionRestart(LabSession* session, std::string* error);

// Goes to `frame` (0 to the input length): a fresh plug-in runs the recorded
// input up to it without drawing, then that frame is drawn. The input is kept.
bool SessionSeek(LabSession* session, int frame, std::string* error);

struct SessionReloadReport {
    double milliseconds;  // loading, making and re-running
    int framesRerun;
};

// Loads the boss file anew (it may have been rebuilt) and runs the same input
// to the current frame. On failure the running plug-in stays, *error says why.
bool SessionReload(LabSession* session, SessionReloadReport* report, std::string* error);

// Sets the recorded input of a fresh session (frame 0), e.g. from a file.
// Fails when the session has already run frames.
bool SessionSetInput(LabSession* session, const std::vector<std::uint8_t>& input,
                     std::string* error);

int SessionFrame(const LabSession* session);
const std::vector<std::uint8_t>& SessionInput(const LabSession* session);
const Simulation* SessionSimulation(const LabSession* session);
const SessionFrameStats& SessionLastFrameStats(const LabSession* session);
// Entry i: the hits of frame i, for frames 0 to SessionFrame - 1.
const std::vector<SessionFrameHits>& SessionHits(const LabSession* session);
const BossLibrary* SessionBossLibrary(const LabSession* session);
const std::string& SessionBossPath(const LabSession* session);
// The two image paths the plug-in gave at the last start ("" for null).
const std::string& SessionBossImagePath(const LabSession* session);
const std::string& SessionBossShotImagePath(const LabSession* session);
// Why each of them did not load at the last start, in the kit's words
// ("missing", "damaged PNG: ..."); "" when it loaded.
const std::string& SessionBossImageFailure(const LabSession* session);
const std::string& SessionBossShotImageFailure(const LabSession* session);
