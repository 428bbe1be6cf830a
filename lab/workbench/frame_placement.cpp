#include "lab/workbench/frame_placement.h"

#include <algorithm>
#include <cmath>

#include "kit/kit.h"

FramePlacement PlaceFrame(int left, int top, int width, int height, bool fit) {
    const float most = std::min(static_cast<float>(width) / kKitScreenWidth, static_cast<float>(height) / kKitScreenHeight);
    FramePlacement placement;
    placement.scale = fit ? std::max(most, 0.25f) : static_cast<float>(std::max(1, static_cast<int>(most)));
    // Centred in the area when it is larger; held at its corner when the
    // window is too small for even one whole scale.
    const int shownWidth = static_cast<int>(kKitScreenWidth * placement.scale);
    const int shownHeight = static_cast<int>(kKitScreenHeight * placement.scale);
    placement.left = left + std::max(0, (width - shownWidth) / 2);
    placement.top = top + std::max(0, (height - shownHeight) / 2);
    return placement;
}

int FrameWindowX(const FramePlacement& placement, int x) {
    return placement.left + static_cast<int>(std::floor(static_cast<float>(x) * placement.scale));
}

int FrameWindowY(const FramePlacement& placement, int y) {
    return placement.top + static_cast<int>(std::floor(static_cast<float>(y) * placement.scale));
}

bool FramePixelAt(const FramePlacement& placement, int x, int y, int* frameX, int* frameY) {
    if (placement.scale <= 0) return false;
    const int px = static_cast<int>(std::floor(static_cast<float>(x - placement.left) / placement.scale));
    const int py = static_cast<int>(std::floor(static_cast<float>(y - placement.top) / placement.scale));
    if (px < 0 || py < 0 || px >= kKitScreenWidth || py >= kKitScreenHeight) return false;
    *frameX = px;
    *frameY = py;
    return true;
}
