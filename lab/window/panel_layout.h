// How the panels lay out text and buttons so nothing is cut at any width:
// text wraps at the panel's edge, and an item set "beside" the last one goes
// there only when it fits, else on the next line.
#pragma once

#include <imgui.h>

// Puts the next item after the last one when `width` more fits on the line.
void BesideIfFits(float width);
// A button placed beside the last item when it fits.
bool FlowButton(const char* label);
bool FlowSmallButton(const char* label);
bool FlowCheckbox(const char* label, bool* value);
// Text in a colour, wrapped at the panel's edge.
void WrappedColoured(const ImVec4& colour, const char* format, ...) IM_FMTARGS(2);
// A progress bar with its words on a line of their own above it (wrapped),
// and a Cancel button beside it; true when Cancel was pressed.
bool ProgressWithCancel(float done, const char* words, const char* cancelId);
// A selectable row whose text wraps within the panel (a long name is
// never cut): clicked as a Selectable is.
bool WrappedSelectable(const char* id, const char* text, bool selected, ImGuiSelectableFlags flags = 0);
// A checkbox whose label wraps within the panel.
bool WrappedCheckbox(const char* id, const char* label, bool* value);
