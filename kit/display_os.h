// Starting SDL's video on this platform's display; one file per platform
// beside this.
#pragma once

#include <cstddef>

// Starts SDL's video subsystem on a display a person can see. SDL falls back
// to a driver that draws nowhere when there is no display; a bench nobody
// can see has not started. On failure `why` holds one line and SDL's video
// may be left started (KitStart then shuts SDL down).
bool KitOsStartVideo(char* why, std::size_t whySize);

// Whether a GPU could answer at all. Without one every GL is a software
// rasteriser, and even asking GL which one it is would load it.
bool KitOsMayHaveGpu();

// True for the video drivers that show nothing.
bool KitIsInvisibleVideoDriver(const char* driver);
