// Whether the boss and each of its shots point at the image slots DLL_Create
// was given: a plug-in that stores the handle, or its own slot, is never drawn
// with the images the bench loaded for it.
#pragma once

#include <string>

struct Simulation;

// The first problem found, or "" when every slot is right.
std::string BossSlotProblem(const Simulation* simulation);
