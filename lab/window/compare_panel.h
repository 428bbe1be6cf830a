// The Files tab's comparison: open a recording against the running build,
// and step through the checkpoints where it differs. ImGui, drawn inside the
// lab's panels (lab_panels.cpp).
#pragma once

struct LabWindowState;

void DrawCompareSection(LabWindowState* state);
