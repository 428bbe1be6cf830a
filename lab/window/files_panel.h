// The Files tab: the session's recording (save, open, compare) with a list
// of what can be opened without typing its name, screenshots, and clips.
#pragma once

struct LabWindowState;

void DrawFilesTab(LabWindowState* state);
