// The lab's panels in Dear ImGui: the side panel (time, inspector, graphs,
// files, help) and the timeline under the frame. Drawing only: every change
// goes through the controller.
#pragma once

#include "lab/workbench/lab_clips.h"

struct LabWindowState;

// The Files tab's choices for a clip: its folder (the screenshots'), format
// and scale.
ClipChoice WindowClipChoice(const LabWindowState* state);

// Call between ImGui::NewFrame and ImGui::Render; width and height are the
// window's size.
void DrawLabPanels(LabWindowState* state, int width, int height);
