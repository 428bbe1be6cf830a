// The frame scaled to a display by the kit itself, nearest neighbour, for
// displays whose only "accelerated" renderer rasterises on the CPU: there a
// plain copy into the window's own pixels costs a fraction of what a GL
// rasteriser in software does.
#pragma once

#include <cstdint>

// Where the frame lies on a target of a given size: the largest rectangle of
// the frame's 4:3 shape that fits, centred, the rest black bars. A whole
// multiple of 640 by 480 is plain integer scaling.
struct FrameFit {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Targets are held to this many pixels a side (the maps below are static).
constexpr int kFrameScaleMaxSide = 16384;

// The source column of every target column and the source row of every
// target row of a fit, worked out once per target size.
struct FrameScaleMap {
    FrameFit fit;
    int targetWidth = 0;
    int targetHeight = 0;
    std::uint16_t sourceColumn[kFrameScaleMaxSide];
    std::uint16_t sourceRow[kFrameScaleMaxSide];
};

FrameFit FitFrame(int targetWidth, int targetHeight);

// Fills `map` for a target of the given size (held to kFrameScaleMaxSide).
void MakeFrameScaleMap(FrameScaleMap* map, int targetWidth, int targetHeight);

// Writes the frame (kKitScreenWidth by kKitScreenHeight, 0x00RRGGBB) into the
// fit's rectangle of a 32-bit target whose rows are `pitchBytes` apart. The
// bars are left alone: the caller blacks them once per target size. Rows that
// repeat a source row are copied from the row above.
void ScaleFrameNearest(const FrameScaleMap* map, const std::uint32_t* frame, void* target, int pitchBytes);
