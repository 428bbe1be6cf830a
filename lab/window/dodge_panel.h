// The "Dodge from here" section of the Stops tab.
#pragma once

struct LabWindowState;

void DrawDodgeSection(LabWindowState* state);
