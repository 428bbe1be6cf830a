// The plug-in host: the process in which a boss plug-in, the simulation and
// the frame's drawing run for the lab. It is the lab's own executable started
// with a hidden first argument (lab/wire/host_command_line.h); it has no
// window and no SDL subsystem, only the headless kit drawing into the scene
// the lab shows.
#pragma once

#include "lab/wire/host_command_line.h"

// Runs the host until the lab lets it go; returns the exit status.
int RunPluginHost(const PluginHostArguments& arguments);
