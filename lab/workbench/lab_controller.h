// Everything the lab's window does to a session, without the window: the
// pass (how many frames, recorded or live input), rewinds, restart, hot
// reload, saving, opening, autosaves and what happens when the plug-in
// fails. The window turns keys and buttons into these calls and draws what
// the record holds; tests drive the same calls headless.
//
// The plug-in runs in host processes (lab/host). Work on them may take a
// while (a rewind far back, a reload of a long session): an operation starts,
// and PollLab moves it on; with waitMs -1 (the tests) every call waits until
// its operation is done, the window waits a few milliseconds a pass and
// shows progress instead.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "lab/session/host_failure.h"
#include "lab/session/host_session.h"
#include "lab/session/recording_compare.h"
#include "lab/workbench/clip_range.h"
#include "lab/workbench/graph_series.h"
#include "lab/workbench/hitbox_layer.h"
#include "lab/workbench/lab_dodge.h"
#include "lab/workbench/lab_practice.h"
#include "lab/workbench/lab_stops.h"
#include "lab/workbench/lab_watch.h"
#include "lab/workbench/previous_records.h"
#include "lab/workbench/rebuild_detector.h"
#include "lab/workbench/time_control.h"

struct HostSession;
struct Simulation;
struct ClipExport;
struct HeatLayer;

enum LabGraph : int {
    kGraphUpdateUs,
    kGraphUpdateShotUs,
    kGraphBossShots,
    kGraphPlayerShots,
    kGraphHits,
    kLabGraphCount,
};

struct LabNotice {
    std::string text;  // empty: none
    bool error;
    double shownAtS;   // steady-clock seconds when it was set; the window fades it out
};

// What an operation under way is for, so its end can do the rest.
enum class LabWork {
    kNone,
    kPass,     // frames of the fight
    kSeek,     // a jump on the timeline
    kRestart,
    kReload,
    kSave,     // replaying the session for a recording
    kOpen,     // running an opened recording through once
    kFill,     // replaying the session for the watched numbers' graphs
    kSearch,   // replaying the session for the last stop before the frame on screen
    kCompare,  // replaying an opened recording against the running build
};

// A session as it stood before a restart or an opened recording replaced
// it: what undoing that brings back.
struct LabSessionMemo {
    std::vector<std::uint8_t> input;
    int frame = 0;
    bool unsaved = false;
    std::string recordingPath;
    std::string autosavePath;
    std::time_t sessionStart = 0;
    ClipRange clipRange;
    std::vector<int> stopMarks;
};

struct LabOptions {
    bool wallClock = false;     // the frame-rate readout follows real time (the window)
    double hangSeconds = 2.0;
    int waitMs = -1;            // how long a call waits for its operation; -1 until done
};

struct LabController {
    HostSession* session;
    std::string bossPath;
    LabOptions options;
    TimeControl time;
    GraphSeries graphs[kLabGraphCount];
    PreviousRecords previous;
    HitBoxLayer layer;
    RebuildDetector rebuildDetector;

    bool showLayer;    // the lab's extras over the frame at all
    bool colourBoxes;  // hit boxes by kind in colour, overlaps in red
    bool showHelp;
    bool showTrails;   // each shot's path over the last trailLength frames
    int trailLength;
    bool shotsInPlayOnly;
    int selectedSide;  // -1 none, 0 player shots, 1 boss shots
    int selectedShot;

    bool unsaved;              // input in no recording: changed since the last save or open
    std::string recordingPath;  // last saved or opened recording, if any
    int droppedFrames;         // recorded frames dropped when live input took over
    int droppedAtFrame;        // -1 when nothing was dropped
    int frameVersion;          // moves on whenever the frame in the kit changes
    LabNotice notice;

    // The operation under way and what is to follow it.
    LabWork work;
    double workStartS;         // when it began: the window shows progress after a moment
    std::string workPath;      // where a save writes
    std::vector<std::uint8_t> openedInput;  // an opened recording's input, until it is taken
    std::string openedNote;

    // The boss's own variables, and where the fight stops by itself. A run
    // reads the graphed watches first: entry i of seriesEntries says which
    // watch its i-th value is.
    LabWatch bossWatch;
    std::vector<int> seriesEntries;
    LabStops stops;
    // "Dodge from here": a search under way, or its answer; the room under
    // which its band on the timeline turns red.
    LabDodge dodge;
    float roomThreshold = 10.0f;
    // An opened recording held to the running build: where it differs.
    std::vector<CheckpointDifferences> differences;
    bool compared;
    int searchFound;  // a search's last stop before where it began, -1 none
    int searchFrom;

    // Autosaves: this session's file (empty until the first), when the
    // session began, and the input length last written.
    std::string autosavePath;
    std::time_t sessionStart;
    int autosavedFrames;
    double lastAutosaveS;

    // Moves asked for while one is under way wait, the newest target only,
    // and go when it is done: fast presses are never lost.
    int seekTarget;     // the move under way, -1 none
    int queuedSeek;     // -1 none
    bool stepBack;      // the move under way steps back: the inspector compares with the frame left
    // The session a restart or an opened recording replaced (UndoLabSession).
    LabSessionMemo previousSession;
    bool hasPreviousSession;
    // A save was refused because its path is an autosave's: the window asks
    // for another name.
    bool saveNeedsName;

    // Clips and the heat layer (lab_clips.h): the marks on the timeline, the
    // export under way in the background (null none), and the heat layer,
    // gathered in the background while it is shown.
    ClipRange clipRange;
    ClipExport* clipExport;
    bool showHeat;
    HeatLayer* heat;

    // The practice loop between the clip's marks (lab_practice.h).
    LabPractice practice;
};

// Starts the session on the boss and draws frame 0. On failure *error says
// why (with the plug-in's stack when it failed while being loaded) and
// *how, when given, which kind of failure it was.
bool OpenLab(LabController* lab, const std::string& bossPath, const LabOptions& options, std::string* error,
             HostOpenFailure* how = nullptr);
// Writes an autosave when there is unsaved input (its path goes to
// *autosaved, empty when nothing needed saving), then ends the session; a
// clip under way is cancelled and the heat layer's work stopped first.
bool CloseLab(LabController* lab, std::string* autosaved, std::string* error);

// One 17 ms pass: as many frames as the time control says, drawing the
// last. While recorded input lies ahead it is replayed; a live pad with any
// bit set takes over and drops the recorded future. While an operation is
// under way it is moved on instead. Returns frames run.
int RunLabPass(LabController* lab, std::uint8_t livePad);

// Moves the operation under way on, waiting up to waitMs.
void PollLab(LabController* lab, int waitMs);
bool LabBusy(const LabController* lab);
// The operation's name ("going to frame 5000"), its frame and target.
std::string LabWorkLabel(const LabController* lab, int* frame, int* target);
void CancelLab(LabController* lab);

// Goes to `frame` from the nearest snapshot.
bool SeekLab(LabController* lab, int frame);
// The moves of the timeline and its keys, each pausing first.
bool StepBackLab(LabController* lab);
bool JumpLab(LabController* lab, int framesBy);

// Frame 0 with no input on a fresh plug-in; unsaved input is autosaved first.
// The session it replaces can be brought back (UndoLabSession).
bool RestartLab(LabController* lab);
// Brings back the session the last restart or opened recording replaced,
// at the frame it stood at; the one it replaces takes its place, so a second
// undo goes back again.
bool UndoLabSession(LabController* lab);

// Loads the boss file anew and re-runs to the current frame (or, after a
// failure, to the frame before it, and pauses there); the running plug-in
// stays when the new build does not load. Sets the notice either way.
bool ReloadLab(LabController* lab);
// Polls the boss file (call every few passes with the time since the last
// poll); reloads once a changed build has held still.
void ReloadLabIfRebuilt(LabController* lab, int elapsedMs);

// Refuses (saveNeedsName set, the notice says why) a path that is one of
// the boss's autosaves: the lab replaces and prunes those itself.
bool SaveLabRecording(LabController* lab, const std::string& path);
// Whether `path` is one of this boss's autosaves, by its name.
bool IsLabAutosave(const LabController* lab, const std::string& path);
// A recording path beside the boss that no file holds yet (<name>.vrec,
// then <name>-2.vrec, ...), for a save that needs a new name.
std::string LabFreeRecordingPath(const LabController* lab);
// What the Files tab says of the input: saved where, or how much is in no
// recording and where its last autosave is.
std::string LabSaveState(const LabController* lab);
// Replaces the session's input (the dodge's path). Frames of the input the
// new one does not keep are autosaved first when they are in no recording,
// and the notice says what was dropped; `why` names what replaced them.
// Stands at `frame`, paused unless `play`.
bool ReplaceLabInput(LabController* lab, const std::vector<std::uint8_t>& input, int frame, bool play,
                     const std::string& why);
// Opens a recording and replays it on the running build in the background,
// holding every checkpoint to the recording's: `differences` says where and
// what differs, and the window steps through them. Stands at frame 0, paused.
bool CompareLabRecording(LabController* lab, const std::string& path);
// The next (or previous) differing checkpoint after (before) the frame on
// screen; false when there is none.
bool StepToLabDifference(LabController* lab, bool forward);
// Opens a recording and stands at frame 0, paused, with its input ahead.
bool OpenLabRecording(LabController* lab, const std::string& path);

// Writes the session to its autosave file now, from what the lab holds (no
// plug-in host needed): for every way out, and every 10 s of new input.
// *written gets the path; false with *error when it could not be written.
bool AutosaveLab(LabController* lab, std::string* written, std::string* error);
// Autosaves when 10 s have passed since the last one and there is new input.
void AutosaveLabIfDue(LabController* lab, double nowSeconds);

// Replays the session in the background to fill the graphs of watched
// numbers (and the phase) where their values were not yet seen.
bool FillLabWatchGraphs(LabController* lab);
// Adds an expression to the Watch and reads its value at the frame on
// screen at once (paused or not). False with *error when it does not compile.
bool WatchLabExpression(LabController* lab, const std::string& expression, std::string* error);
// Writes the stops into the watch list beside the boss, where they are
// found again on the next open.
void KeepLabStops(LabController* lab);
// Selects the shot drawn at (x, y) of the frame, in its pixels, boss shots
// first; false (nothing selected) where none is.
bool PickLabShot(LabController* lab, int x, int y);
// The last frame a move may go to: the last recorded one, or after a
// failure of this build the last good frame before it.
int LabReachableFrame(const LabController* lab);
// Searches the session before the frame on screen, by replaying it, for the
// last frame where an enabled stop would have paused it, and goes there.
bool FindPreviousLabStop(LabController* lab);

// Beside the boss file: where Save offers to write (<name>.vrec).
std::string LabRecordingPath(const std::string& bossPath);

int LabFrame(const LabController* lab);
int LabRecordedFrames(const LabController* lab);  // input length
// When the plug-in failed: the report (kind kNone when it has not) and the
// frame the timeline marks (-1 none), as the session keeps them.
const HostFailure& LabFailure(const LabController* lab);
int LabCrashFrame(const LabController* lab);
// The hits (both ways) of the frames the running build has run on the input
// as it is, for the timeline's marks: kept across rewinds (the same input
// gives the same hits), cut where live input or a reloaded build makes the
// frames ahead unknown.
const std::vector<FrameHits>& LabHits(const LabController* lab);
// The records of the frame on screen.
const Simulation* LabSimulation(const LabController* lab);
// Copies the text into room made when the session opened, so a notice set
// inside a pass (live input taking over) allocates nothing.
void SetLabNotice(LabController* lab, std::string_view text, bool error);
