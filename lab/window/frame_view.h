// The bench's 640 by 480 frame in the lab's window: uploaded to a texture
// when it changed, drawn at the largest whole scale that fits (nearest
// neighbour, so pixels stay sharp) or, asked to fit, as large as its area
// holds, and the lab's layer drawn over it.
#pragma once

#include <cstdint>

#include "lab/workbench/frame_placement.h"

struct SDL_Renderer;
struct SDL_Texture;
struct LabController;

struct FrameView {
    SDL_Texture* texture;
    int uploadedVersion;  // the controller's frameVersion last uploaded
    bool uploadedPicture; // the dodge's picture was drawn into what was uploaded
    SDL_Texture* heat;    // the heat layer's picture, blended over the frame
    int heatVersion;      // the picture's version last uploaded, -1 none
    FramePlacement placement;  // where the frame lies in the window
};

bool CreateFrameView(FrameView* view, SDL_Renderer* renderer);
void DestroyFrameView(FrameView* view);

// Fits the frame into the area (left, top, width, height) of the window:
// by whole steps, or with `fit` to fill it.
void PlaceFrameView(FrameView* view, int left, int top, int width, int height, bool fit);

// The frame pixel under the window point (x, y); false outside the frame.
bool FrameViewPixelAt(const FrameView* view, int x, int y, int* frameX, int* frameY);

// Uploads the kit's frame when it changed, copies it into place and draws
// the lab's layer over it: the heat layer when shown, then the coloured hit
// boxes and the selected shot.
void DrawFrameView(FrameView* view, SDL_Renderer* renderer, const LabController* lab);
