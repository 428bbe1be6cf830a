// A heatmap gathered in the plug-in host, sent to the lab as one message
// (kHeatmap): the host has every frame's records and pixels at hand, so
// gathering there costs a walk over the shots, not a copy of each frame.
#pragma once

#include <string>

#include "lab/media/heatmap.h"

// The bytes of the message.
std::string EncodeHeatmap(const Heatmap& heatmap);
// False when the bytes are not a heatmap this lab wrote.
bool DecodeHeatmap(const char* data, std::size_t size, Heatmap* heatmap);
