// The Watch in the side panel: the Watch tab (the boss's own variables,
// picked from the debug information and read at the frame on screen), the
// watched values' graphs for the Graphs tab, and the phase band the
// timeline draws under the scrubber. ImGui, drawn inside the lab's panels
// (lab_panels.cpp).
#pragma once

#include "lab/workbench/timeline.h"

struct LabWindowState;
struct LabController;
struct ImVec2;

// What the Watch tab's text fields hold between passes.
struct WatchPanelState {
    char addExpression[256];
    char filter[128];
    char error[256];
    bool focus;  // the field takes the keyboard at its next frame (F8)
};

void DrawWatchTab(LabWindowState* state);
// The graphed watches over the whole session, for the Graphs tab.
void DrawWatchGraphs(LabWindowState* state);
// Under the scrubber: a band coloured by the phase's value, frame by frame,
// over the frames the timeline shows.
void DrawPhaseBand(const LabController* lab, const TimelineSpan& span, const ImVec2& min, const ImVec2& max);
