// The paced main loop: one frame step per pass, at least 17 ms a pass.
#pragma once

#include "app/settings.h"
#include "sim/simulation.h"

constexpr int kPassPeriodMs = 17;

// Returns at the first clock reading kPassPeriodMs or more after passStart,
// as a pure spin on the clock would, but sleeps while more than about 2 ms
// remain so the bench does not keep a processor busy.
void WaitForPassEnd(int passStart);

// Pump, clear, frame step, present, wait; until the window is closed or the
// settings' stop word is set.
void RunMainLoop(Simulation* simulation, Settings* settings);
