// The Stops tab's "Dodge from here" section (with the room's threshold) and
// its practice loop between the clip's marks.
#pragma once

#include <imgui.h>

#include "lab/workbench/timeline.h"

struct LabController;
struct LabWindowState;

void DrawDodgeSection(LabWindowState* state);
void DrawPracticeSection(LabWindowState* state);

// Under the timeline, once a dodge has answered: its room a band (red where
// under the threshold) in [bandMin, bandMax] and a graph in [graphMin,
// graphMax], both across the frames the timeline shows. True when it drew.
bool DrawRoomOnTimeline(const LabController* lab, const TimelineSpan& span, const ImVec2& bandMin,
                        const ImVec2& bandMax, const ImVec2& graphMin, const ImVec2& graphMax);
