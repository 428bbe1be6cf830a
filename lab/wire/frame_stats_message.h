// One frame's figures as a plug-in host sends them (HostFrameStats, in
// kRunDone) and as the lab keeps them (FrameStats): the host packs them,
// the lab unpacks them.
#pragma once

#include "lab/engine/frame_stats.h"
#include "lab/wire/protocol.h"

HostFrameStats FrameStatsToWire(const FrameStats& stats);
FrameStats FrameStatsFromWire(const HostFrameStats& wire);
