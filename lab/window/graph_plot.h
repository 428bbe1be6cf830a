// One plot of the Graphs tab, drawn with Dear ImGui (no SDL): a title line
// with the median and the max, then the values of the last kGraphFrames
// with the newest at the right, the ticks and labels of both axes and, on
// export times, the 17 ms budget as a red line labelled beside the plot.
#pragma once

#include <imgui.h>

#include "lab/workbench/graph_axes.h"

struct GraphSeries;

inline constexpr ImU32 kGraphBudgetColour = IM_COL32(255, 80, 80, 255);

struct GraphPlot {
    const char* title;
    const char* unit;  // "", "us" or "ms"
    GraphScale scale;  // Log for microseconds only
    GraphTime time;
    bool timeLabels;   // the time axis's labels under this plot: set on the
                       // last of the plots that share that axis
};

// Draws into the current ImGui window at its full width; allocates nothing.
void DrawGraph(const GraphPlot& plot, const GraphSeries* series);
