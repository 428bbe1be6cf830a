// Holding a decoded image against a reference decoder's pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kit/image_store.h"
#include "tests/fuzz/scratch_dir.h"

namespace fuzz {

// Stops the run, naming the first pixel that differs, when they differ.
inline void ExpectSameImage(const KitImage& kit, int width, int height, bool hasAlpha,
                            const std::vector<std::uint32_t>& pixels) {
    if (kit.width != width || kit.height != height) {
        Report("kit %dx%d, reference %dx%d\n", kit.width, kit.height, width, height);
        Fail("the decoded size differs from the reference");
    }
    if (kit.hasAlpha != hasAlpha) {
        Report("kit hasAlpha %d, reference %d\n", kit.hasAlpha, hasAlpha);
        Fail("the decoded image's alpha flag differs from the reference");
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i >= kit.pixels.size() || kit.pixels[i] != pixels[i]) {
            Report("pixel (%d, %d): kit %08x, reference %08x\n", int(i % width), int(i / width),
                         i < kit.pixels.size() ? kit.pixels[i] : 0u, pixels[i]);
            Fail("a decoded pixel differs from the reference");
        }
    }
    if (kit.pixels.size() != pixels.size()) Fail("the decoded image holds too many pixels");
}

}  // namespace fuzz
