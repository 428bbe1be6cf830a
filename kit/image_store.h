// The kit's loaded images and the handles that name them.
#pragma once

#include <cstdint>
#include <vector>

// One decoded image. Pixels are 0xAARRGGBB, straight (not premultiplied)
// alpha, row by row without padding. Images without alpha hold 0xFF in the
// top byte so a pixel reads the same whichever way it is drawn.
struct KitImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint32_t> pixels;
};

// Takes the image over and returns its handle (1, 2, ... in load order).
int KitAddImage(KitImage&& image);

// The image a handle names, or null for -1, 0 and any handle not handed out
// since the last release.
const KitImage* KitFindImage(int handle);
