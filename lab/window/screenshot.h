// The frame on screen as a PNG file, through SDL2_image's writer.
#pragma once

#include <string>

// Writes the kit's 640 by 480 frame, exactly as the session drew it (none
// of the lab's layer), to `path`: first to a temporary file beside it, then
// renamed, so a failed write never leaves half a picture.
bool SaveFramePng(const std::string& path, std::string* error);

// "<folder>/<boss name>-frame<N>.png", the name a screenshot gets.
std::string ScreenshotPath(const std::string& folder, const std::string& bossPath, int frame);
