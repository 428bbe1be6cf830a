// The side panel's Watch and Stops tabs, the watched values' graphs, and
// the phase band and stop marks on the timeline. ImGui, drawn inside the
// lab's panels (lab_panels.cpp).
#pragma once

struct LabWindowState;
struct LabController;
struct ImVec2;

// What the tabs' text fields hold between passes.
struct WatchPanelState {
    char addExpression[256];
    char filter[128];
    char condition[256];
    int stopFrame;
    int stopShots;
    int stopExportUs;
    int goToFrame;
    char error[256];
};

void DrawWatchTab(LabWindowState* state);
void DrawStopsTab(LabWindowState* state);
// The graphed watches over the whole session, for the Graphs tab.
void DrawWatchGraphs(LabWindowState* state);
// Open a recording against the running build, and step through where it
// differs (the Files tab).
void DrawCompareSection(LabWindowState* state);
// Under the scrubber: a band coloured by the phase's value, frame by frame,
// and a mark where a stop paused the fight.
void PhaseBandAndStopMarks(const LabController* lab, const ImVec2& min, const ImVec2& max, int recorded);
