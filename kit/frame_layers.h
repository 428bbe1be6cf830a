// A frame composed from opaque images in one pass. A frame of the bench
// starts with a clear, the frame image (keyed on black, which over black is
// a plain copy) and the two background copies over it: drawn one after the
// other that is three whole-screen passes, most pixels written two or three
// times. Held back and written together, each pixel is written once, from
// the topmost image that covers it, or black where none does.
#pragma once

#include <cstdint>

// The part of an image that lies on the frame.
struct FrameLayer {
    const std::uint32_t* pixels;  // the image's pixel drawn at (left, top)
    int stride;                   // pixels from one image row to the next
    int left;                     // frame columns left .. right - 1
    int top;                      // frame rows top .. bottom - 1
    int right;
    int bottom;
};

// The most layers one frame holds back; a draw beyond them writes the
// layers first and is drawn as usual.
constexpr int kMaxFrameLayers = 8;

// Writes the whole frame (kKitScreenWidth by kKitScreenHeight): each pixel
// from the last of `layers` that covers it, its colour without the top byte,
// and 0 where none does.
void ComposeFrameLayers(std::uint32_t* frame, const FrameLayer* layers, int count);
