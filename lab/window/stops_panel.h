// The Stops tab: where the fight pauses by itself (a frame, a hit, shots in
// play, export time, a watched value), the search for the last stop before
// the frame on screen, "Dodge from here", and the marks on the timeline
// where a stop paused the fight. ImGui, drawn inside the lab's panels
// (lab_panels.cpp).
#pragma once

#include "lab/workbench/timeline.h"

struct LabWindowState;
struct LabController;
struct ImVec2;

// What the tab's fields hold between passes.
struct StopsPanelState {
    char condition[256];
    int stopFrame;
    int stopShots;
    int stopExportUs;
    int goToFrame;
    bool whileTrue;  // the next condition stops on every frame it holds
    char error[256];
};

void DrawStopsTab(LabWindowState* state);
// A mark under the scrubber where a stop paused the fight, over the frames
// the timeline shows.
void DrawStopMarks(const LabController* lab, const TimelineSpan& span, const ImVec2& min, const ImVec2& max);
