// Where the bench's 640 by 480 frame lies in the lab's window: scaled by the
// largest whole step that fits its area (nearest neighbour, pixels stay
// sharp), or asked to fit, as large as the area holds; centred in it.
#pragma once

struct FramePlacement {
    int left = 0;
    int top = 0;
    float scale = 1.0f;  // window pixels a frame pixel takes
};

FramePlacement PlaceFrame(int left, int top, int width, int height, bool fit);

// Where frame pixel x (y) starts in the window.
int FrameWindowX(const FramePlacement& placement, int x);
int FrameWindowY(const FramePlacement& placement, int y);

// The frame pixel under the window point; false outside the frame.
bool FramePixelAt(const FramePlacement& placement, int x, int y, int* frameX, int* frameY);
