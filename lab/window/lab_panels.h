// The lab's panels in Dear ImGui: the side panel (time, inspector, watch,
// stops, graphs, files, help) and the timeline under the frame. Drawing
// only: every change goes through the controller. Nothing here needs SDL,
// so tests lay the panels out headless.
#pragma once

#include <string>

#include "lab/workbench/lab_clips.h"

struct LabController;
struct LabWindowState;

// The Files tab's choices for a clip: its folder (the screenshots'), format
// and scale.
ClipChoice WindowClipChoice(const LabWindowState* state);

// A clip's export under way: how far, and a way out. Shown in the Files tab
// and under the timeline, so it is in sight whatever page is in front.
void DrawExportProgress(LabController* lab, const char* cancelId);

// Call between ImGui::NewFrame and ImGui::Render; width and height are the
// window's size.
void DrawLabPanels(LabWindowState* state, int width, int height);

// The window's state for a session just opened on `bossPath`: the default
// paths and choices, the Inspector in front. Its settings are left as they
// are (the window reads them from their file).
void InitLabWindowState(LabWindowState* state, const std::string& bossPath);

// What the panels' buttons and keys asked for that waits until the session
// is idle: a save, an open, a clip's export (a screenshot is the window's).
void TakeLabPanelRequests(LabWindowState* state);
