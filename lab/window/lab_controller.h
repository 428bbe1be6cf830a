// Everything the lab's window does to a session, without the window: the
// pass (how many frames, recorded or live input), rewinds, restart, hot
// reload, saving, opening and the autosave. The window turns keys and
// buttons into these calls and draws what the record holds; tests drive the
// same calls headless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lab/window/boss_file_watch.h"
#include "lab/window/graph_series.h"
#include "lab/window/hitbox_layer.h"
#include "lab/window/record_watch.h"
#include "lab/window/time_control.h"

struct LabSession;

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

struct LabController {
    LabSession* session;
    std::string bossPath;
    TimeControl time;
    GraphSeries graphs[kLabGraphCount];
    RecordWatch watch;
    HitBoxLayer layer;
    BossFileWatch fileWatch;

    bool showLayer;    // the lab's extras over the frame at all
    bool colourBoxes;  // hit boxes by kind in colour, overlaps in red
    bool showHelp;
    bool shotsInPlayOnly;
    int selectedSide;  // -1 none, 0 player shots, 1 boss shots
    int selectedShot;

    bool unsaved;              // live input since the last save or open
    std::string recordingPath;  // last saved or opened recording, if any
    int droppedFrames;         // recorded frames dropped when live input took over
    int droppedAtFrame;        // -1 when nothing was dropped
    int frameVersion;          // moves on whenever the frame in the kit changes
    // Hits (both ways) of frames 1..size, for the timeline's marks. Kept
    // across rewinds (the same input gives the same hits); cut where live
    // input or a reloaded build makes the frames ahead unknown.
    std::vector<std::uint16_t> hitMarks;
    LabNotice notice;
};

// Starts the session on the boss (the kit must be running) and draws frame 0.
bool OpenLab(LabController* lab, const std::string& bossPath, std::string* error);
// Writes the autosave when there is unsaved input (its path goes to
// *autosaved, empty when nothing needed saving), then ends the session.
bool CloseLab(LabController* lab, std::string* autosaved, std::string* error);

// One 17 ms pass: as many frames as the time control says, drawing the
// last. While recorded input lies ahead it is replayed; a live pad with any
// bit set takes over and drops the recorded future. Returns frames run.
int RunLabPass(LabController* lab, std::uint8_t livePad);

// Goes to `frame` by re-running the recorded input from a fresh plug-in.
bool SeekLab(LabController* lab, int frame);
// The moves of the timeline and its keys, each pausing first.
bool StepBackLab(LabController* lab);
bool JumpLab(LabController* lab, int framesBy);

// A fresh plug-in at frame 0 with no input; unsaved input is autosaved first.
bool RestartLab(LabController* lab);

// Loads the boss file anew and re-runs to the current frame; the running
// plug-in stays when the new build does not load. Sets the notice either way.
bool ReloadLab(LabController* lab);
// Polls the boss file (call every few passes with the time since the last
// poll); reloads once a changed build has held still.
void WatchBossFile(LabController* lab, int elapsedMs);

bool SaveLabRecording(LabController* lab, const std::string& path);
// Opens a recording and stands at frame 0, paused, with its input ahead.
bool OpenLabRecording(LabController* lab, const std::string& path);

// Beside the boss file: where Save offers to write (<name>.vrec) and where an
// unsaved session goes on close (<name>.autosave.vrec).
std::string LabRecordingPath(const std::string& bossPath);
std::string LabAutosavePath(const std::string& bossPath);

int LabFrame(const LabController* lab);
int LabRecordedFrames(const LabController* lab);  // input length
// Copies the text into room made when the session opened, so a notice set
// inside a pass (live input taking over) allocates nothing.
void SetLabNotice(LabController* lab, std::string_view text, bool error);
