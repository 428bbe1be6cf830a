// What the window keeps besides the controller: the text fields of the
// panels, its own pass figures, its layout and what a key or a button asked
// for.
#pragma once

#include <vector>

#include "lab/window/stops_panel.h"
#include "lab/window/watch_panels.h"
#include "lab/workbench/graph_series.h"
#include "lab/workbench/lab_controller.h"
#include "lab/workbench/lab_files.h"
#include "lab/workbench/timeline.h"
#include "lab/workbench/window_settings.h"

// The side panel's pages, in the order their row shows them.
enum class LabTab { kInspector, kWatch, kStops, kGraphs, kFiles, kFailure, kHelp };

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

    // The layout: the side panel's width (dragged by its left edge), how
    // the frame is scaled, the tab in front, the stretch of the timeline.
    // The first two and the recent files are kept between runs.
    WindowSettings settings;
    std::string settingsPath;  // "" keeps nothing
    bool settingsChanged;
    LabTab tab;
    int failureShown;          // the failure frame whose tab was brought to the front, -2 none
    TimelineView timelineView;
    // The Files tab's list, looked at again every few seconds while shown.
    std::vector<LabFileEntry> files;
    double filesListedS;
    int fileSelected;
    bool focusRecordingPath;   // the path field takes the keyboard (a save needs a name)
    bool askingName;           // a save was refused for its name: asked until one is saved
};

// Screen layout: the frame at the top left, the timeline under it, the panels
// on the right.
inline constexpr int kTimelineHeight = 150;

// The side panel's width in a window `windowWidth` wide: as set, but never
// so wide the frame's area is less than a quarter of the window, never below
// kLeastSidePanelWidth.
int SidePanelWidth(const LabWindowState* state, int windowWidth);
