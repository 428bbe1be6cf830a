// The Watch: the boss's own global and static variables, from the
// plug-in's debug information, read at the frame on screen. Which ones the
// author picked is kept per boss file beside it (<boss>.watch.json) and
// found again by name after a reload. A watched number can be graphed over
// the whole session, chosen as the "phase" the timeline colours, and used
// in a stop (lab_stops.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/debug/debug_info.h"
#include "lab/debug/watch.h"
#include "lab/debug/watch_slot.h"

struct HostSession;

struct LabWatchEntry {
    std::string expression;  // as the author typed or picked it
    bool compiled = false;
    std::string error;       // why it does not compile in this build
    WatchPath path;
    bool numeric = false;    // a number: it has a slot, can be graphed and stopped on
    WatchSlot slot{};
    WatchValue value;        // at the frame on screen
    WatchValue before;       // at the frame shown before it
    bool changed = false;
    WatchValue failed;       // as the plug-in left it when it failed (LabWatch::failureFrame)
    bool graphed = false;
    // Values frame by frame over the session (index: frame; NaN where it
    // could not be read), kept for graphed watches and the phase; `known`
    // marks the frames whose value has been seen.
    std::vector<float> series;
    std::vector<char> known;
};

struct LabWatch {
    DebugInfo info;
    bool loaded = false;       // debug information was looked for in this build
    bool hasDebugInfo = false;
    std::string notice;        // "built without debug information: ..." once, or why it could not be read
    std::vector<LabWatchEntry> entries;
    int phase = -1;            // the entry the timeline colours by, -1 none
    std::string file;          // where the selection is kept
    bool valuesValid = false;  // the values are of the frame on screen
    // The entries' `failed` values: as the plug-in left them when its host
    // failed making failureFrame, read from it before it was ended.
    bool hasFailureValues = false;
    int failureFrame = -1;
    // The stops kept with the selection (lab_stops.h writes and reads them),
    // and anything else the file holds, kept as it was.
    nlohmann::json stops = nlohmann::json::array();
    nlohmann::json kept = nlohmann::json::object();
};

// <boss stem>.watch.json beside the boss file.
std::string LabWatchFile(const std::string& bossPath);

// Reads the running build's debug information and compiles the kept
// selection against it (entries that no longer compile keep their error).
void LoadLabWatch(LabWatch* watch, const HostSession* session, const std::string& bossPath);

// Adds an expression (false with *error when it does not compile) and saves
// the selection. Removes one by index.
bool AddLabWatch(LabWatch* watch, const std::string& expression, std::string* error);
void RemoveLabWatch(LabWatch* watch, int index);
void SetLabWatchGraphed(LabWatch* watch, int index, bool graphed);
void SetLabWatchPhase(LabWatch* watch, int index);
bool SaveLabWatch(const LabWatch& watch, std::string* error);

// Reads every entry's value from the session's host, which must stand at
// the frame on screen; `fresh` when the frame before it was the one shown
// (changes are marked), otherwise nothing is marked changed.
void ReadLabWatch(LabWatch* watch, const HostSession* session, bool fresh);
// There is no plug-in at the frame on screen (it failed): values unknown.
void ForgetLabWatchValues(LabWatch* watch);
// Reads every entry's `failed` value from a host that failed and waits to
// be ended (HostSessionOptions::caught): the state the plug-in left.
void ReadFailedLabWatch(LabWatch* watch, pid_t pid, const WatchBases& bases);
// The failure is over (a restart, a recording opened, a build that runs).
void ForgetLabWatchFailure(LabWatch* watch);

// The slots of the numbers whose series are kept (graphed and phase), and
// which entry each is: a run reads them after every frame.
void LabWatchSeriesSlots(const LabWatch& watch, std::vector<WatchSlot>* slots, std::vector<int>* entries);
// Puts a run's values of frame `frame` (after it) into the series.
void AddLabWatchSeries(LabWatch* watch, const std::vector<int>& entries, int frame, const double* values);
// The input changed from `frame` on: later values are not known.
void CutLabWatchSeries(LabWatch* watch, int frame);
// A series lacks values of frames 1..frames.
bool LabWatchSeriesIncomplete(const LabWatch& watch, int frames);
