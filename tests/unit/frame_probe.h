// Reading the headless frame back in tests of drawing: painting a known
// background, taking a copy, and finding what a drawing changed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_testing.h"

using FrameCopy = std::vector<std::uint32_t>;

// The overlay draws in black, which a cleared frame would hide.
constexpr KitColour kPaper = 0xFFFFFF;

inline void PaintFrame(KitColour colour) {
    KitDrawRect(0, 0, kKitScreenWidth, kKitScreenHeight, colour, 1);
}

inline FrameCopy CopyFrame() {
    const std::uint32_t* pixels = KitFramePixels();
    return FrameCopy(pixels, pixels + kKitScreenWidth * kKitScreenHeight);
}

struct InkBounds {
    int count = 0;
    int left = kKitScreenWidth, top = kKitScreenHeight, right = -1, bottom = -1;  // inclusive
};

// Where pixels differ from `background`, within columns [x0, x1).
inline InkBounds FindInk(KitColour background, int x0 = 0, int x1 = kKitScreenWidth) {
    InkBounds ink;
    for (int y = 0; y < kKitScreenHeight; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (KitPixel(x, y) == background) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Two frames alike pixel for pixel; on a difference, says how many and where
// the first one is rather than printing both frames.
inline ::testing::AssertionResult SameFrame(const FrameCopy& actual, const FrameCopy& expected) {
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (differing == 0 && actual.size() == expected.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at (" << first % kKitScreenWidth << ", "
           << first / kKitScreenWidth << "): " << std::hex << actual[first] << " instead of "
           << expected[first];
}
