// What the window keeps besides the controller: the text fields of the
// panels, its own pass figures and what a key or a button asked for.
#pragma once

#include "lab/window/stops_panel.h"
#include "lab/window/watch_panels.h"
#include "lab/workbench/graph_series.h"
#include "lab/workbench/lab_controller.h"

struct LabWindowState {
    LabController lab;
    char recordingPath[512];
    char screenshotFolder[512];
    GraphSeries passMs;    // wall time of each pass, the pacing wait included
    GraphSeries labCpuUs;  // the lab's own work in a pass: panels, layer, upload
    GraphSeries presentCpuUs;  // showing the finished window: SDL's present
    bool screenshotRequested;
    bool saveRequested;
    bool openRequested;
    bool exportRequested;
    int clipFormat;  // ClipFormat as an index: mp4, webm, gif
    int clipScale;
    int timelineFrame;  // the scrubber's value while it is dragged
    bool scrubbing;     // the scrubber is held; it follows the frame otherwise
    WatchPanelState watchPanel;
    StopsPanelState stopsPanel;
    bool showStops;     // bring the Stops tab to the front (F4)
    int dodgeFrames = 295;  // "Dodge from here" looks this far ahead
    bool rangeDrag;     // the scrubber is held with Shift: it marks the clip, the fight stays
};

// Screen layout: the frame at the top left, the timeline under it, the panels
// on the right.
inline constexpr int kSidePanelWidth = 380;
inline constexpr int kTimelineHeight = 150;
