// The lab's panels in Dear ImGui: the side panel (time, inspector, graphs,
// files, help) and the timeline under the frame. Drawing only: every change
// goes through the controller.
#pragma once

struct LabWindowState;

// Call between ImGui::NewFrame and ImGui::Render; width and height are the
// window's size.
void DrawLabPanels(LabWindowState* state, int width, int height);
