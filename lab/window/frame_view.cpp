#include "lab/window/frame_view.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "kit/kit.h"
#include "lab/session/host_session.h"
#include "lab/workbench/heat_layer.h"
#include "lab/workbench/hitbox_layer.h"
#include "lab/workbench/lab_clips.h"
#include "lab/workbench/lab_controller.h"
#include "sim/entity.h"
#include "sim/simulation.h"

namespace {

struct Rgb {
    Uint8 r, g, b;
};

constexpr Rgb kSelectedColour{255, 255, 0};
// The heat picture's own alpha runs from 150 (a lane crossed once) to 250;
// taken down further, the fight under it still reads.
constexpr Uint8 kHeatAlpha = 170;

// A box in frame pixels (right and bottom exclusive, as the bench outlines
// it) as a window rectangle at the view's scale.
int WindowX(const FrameView* view, int x) { return FrameWindowX(view->placement, x); }
int WindowY(const FrameView* view, int y) { return FrameWindowY(view->placement, y); }
// The window point at the middle of a frame pixel.
int CentreX(const FrameView* view, int x) { return WindowX(view, x) + static_cast<int>(view->placement.scale / 2); }
int CentreY(const FrameView* view, int y) { return WindowY(view, y) + static_cast<int>(view->placement.scale / 2); }

SDL_Rect WindowRect(const FrameView* view, int left, int top, int right, int bottom) {
    const int x = WindowX(view, left);
    const int y = WindowY(view, top);
    return SDL_Rect{x, y, std::max(1, WindowX(view, right) - x), std::max(1, WindowY(view, bottom) - y)};
}

void DrawOutline(SDL_Renderer* renderer, const SDL_Rect& rect, Rgb colour, int thickness) {
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    for (int i = 0; i < thickness; ++i) {
        const SDL_Rect r{rect.x - i, rect.y - i, rect.w + 2 * i, rect.h + 2 * i};
        SDL_RenderDrawRect(renderer, &r);
    }
}

void DrawSelectedShot(const FrameView* view, SDL_Renderer* renderer, const LabController* lab) {
    if (lab->selectedSide < 0 || lab->selectedShot < 0) return;
    const Simulation* simulation = LabSimulation(lab);
    const Shot* shots = lab->selectedSide == 0 ? SimulationPlayer(simulation)->shots
                                               : SimulationBoss(simulation)->shots;
    const int count = lab->selectedSide == 0 ? SimulationPlayer(simulation)->shotCount
                                             : SimulationBoss(simulation)->shotCount;
    if (shots == nullptr || lab->selectedShot >= count) return;
    const Shot* shot = &shots[lab->selectedShot];
    // The whole sprite, a little outside it, so the outline is seen beside
    // the hit box; shown whether or not the shot is in play.
    const SDL_Rect rect = WindowRect(view, MilliToPixel(shot->x) - 1, MilliToPixel(shot->y) - 1,
                                     MilliToPixel(shot->x + shot->width) + 1,
                                     MilliToPixel(shot->y + shot->height) + 1);
    DrawOutline(renderer, rect, kSelectedColour, 2);
}

// Each boss shot's path and the player's over the last frames, from the
// positions the host kept: a line from frame to frame while the shot stayed
// in play.
void DrawTrails(const FrameView* view, SDL_Renderer* renderer, const LabController* lab) {
    // While the host works the trail may be half written: keep the last one.
    if (LabBusy(lab)) return;
    const HostTrail& trail = HostSessionTrail(lab->session);
    const int frames = std::min(trail.frames, std::max(lab->trailLength, 2));
    const int first = trail.frames - frames;
    static SDL_Point points[kTrailFrames];
    for (int index = 0; index <= trail.shots; ++index) {
        LayerBox kind{};
        kind.kind = index == 0 ? HitBoxKind::kPlayer : HitBoxKind::kBossShot;
        const std::uint32_t colour = LayerBoxColour(kind);
        SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                               static_cast<Uint8>(colour), 255);
        int run = 0;
        // Only shots in play at the frame on screen: a trail ends where its shot is.
        if (frames == 0 || trail.points[trail.frames - 1][index][0] == kTrailGone) continue;
        for (int f = first; f < trail.frames; ++f) {
            const std::int16_t* p = trail.points[f][index];
            if (p[0] == kTrailGone) {
                if (run > 1) SDL_RenderDrawLines(renderer, points, run);
                run = 0;
                continue;
            }
            points[run++] = SDL_Point{CentreX(view, p[0]), CentreY(view, p[1])};
        }
        if (run > 1) SDL_RenderDrawLines(renderer, points, run);
    }
}

// Where the practice's attempts were hit, over the frames between A and B:
// a small cross at the centre of the player's hit box each time.
void DrawPracticeHits(const FrameView* view, SDL_Renderer* renderer, const LabController* lab) {
    const LabPractice& practice = lab->practice;
    const int frame = LabFrame(lab);
    if (practice.hits.empty() || frame < practice.from || frame > practice.to) return;
    SDL_SetRenderDrawColor(renderer, 255, 60, 60, 255);
    const int arm = static_cast<int>(3 * view->placement.scale);
    for (const PracticeHit& hit : practice.hits) {
        const int x = CentreX(view, hit.x);
        const int y = CentreY(view, hit.y);
        SDL_RenderDrawLine(renderer, x - arm, y - arm, x + arm, y + arm);
        SDL_RenderDrawLine(renderer, x - arm, y + arm, x + arm, y - arm);
    }
}

}  // namespace

bool CreateFrameView(FrameView* view, SDL_Renderer* renderer) {
    *view = FrameView{};
    view->uploadedVersion = -1;
    view->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      kKitScreenWidth, kKitScreenHeight);
    if (view->texture == nullptr) return false;
    SDL_SetTextureScaleMode(view->texture, SDL_ScaleModeNearest);
    view->heatVersion = -1;
    view->heat = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kKitScreenWidth,
                                   kKitScreenHeight);
    if (view->heat == nullptr) return false;
    SDL_SetTextureScaleMode(view->heat, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(view->heat, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(view->heat, kHeatAlpha);
    return true;
}

void DestroyFrameView(FrameView* view) {
    if (view->texture != nullptr) SDL_DestroyTexture(view->texture);
    view->texture = nullptr;
    if (view->heat != nullptr) SDL_DestroyTexture(view->heat);
    view->heat = nullptr;
}

void PlaceFrameView(FrameView* view, int left, int top, int width, int height, bool fit) {
    view->placement = PlaceFrame(left, top, width, height, fit);
}

bool FrameViewPixelAt(const FrameView* view, int x, int y, int* frameX, int* frameY) {
    return FramePixelAt(view->placement, x, y, frameX, frameY);
}

void DrawFrameView(FrameView* view, SDL_Renderer* renderer, const LabController* lab) {
    // The dodge's picture is drawn into a copy of the frame it is of, never
    // into the session's own.
    const bool picture = lab->dodge.showPicture && lab->dodge.answered &&
                         LabFrame(lab) == lab->dodge.answer.picture.frame;
    if (view->uploadedVersion != lab->frameVersion || view->uploadedPicture != picture) {
        const std::uint32_t* pixels = HostSessionPixels(lab->session);
        if (picture) {
            static std::uint32_t composed[kKitScreenWidth * kKitScreenHeight];
            std::copy_n(pixels, kKitScreenWidth * kKitScreenHeight, composed);
            DrawDodgePicture(lab->dodge.answer.picture, composed, kKitScreenWidth, kKitScreenHeight);
            pixels = composed;
        }
        SDL_UpdateTexture(view->texture, nullptr, pixels, kKitScreenWidth * static_cast<int>(sizeof(std::uint32_t)));
        view->uploadedVersion = lab->frameVersion;
        view->uploadedPicture = picture;
    }
    const SDL_Rect target{view->placement.left, view->placement.top, WindowX(view, kKitScreenWidth) - view->placement.left,
                          WindowY(view, kKitScreenHeight) - view->placement.top};
    SDL_RenderCopy(renderer, view->texture, nullptr, &target);
    if (!lab->showLayer) return;

    SDL_RenderSetClipRect(renderer, &target);
    if (LabHeatShown(lab)) {
        int version = 0;
        const std::uint32_t* picture = HeatLayerPicture(lab->heat, &version);
        if (picture != nullptr && version != view->heatVersion) {
            SDL_UpdateTexture(view->heat, nullptr, picture, kKitScreenWidth * static_cast<int>(sizeof(std::uint32_t)));
            view->heatVersion = version;
        }
        if (picture != nullptr) SDL_RenderCopy(renderer, view->heat, nullptr, &target);
    }
    if (lab->colourBoxes) {
        // Overlapping boxes last, so a hit is never hidden under another box.
        for (int pass = 0; pass < 2; ++pass) {
            for (const LayerBox& box : lab->layer.boxes) {
                if (box.overlapping != (pass == 1)) continue;
                const std::uint32_t colour = LayerBoxColour(box);
                DrawOutline(renderer, WindowRect(view, box.left, box.top, box.right, box.bottom),
                            Rgb{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour)},
                            1);
            }
        }
    }
    if (lab->showTrails) DrawTrails(view, renderer, lab);
    DrawSelectedShot(view, renderer, lab);
    DrawPracticeHits(view, renderer, lab);
    SDL_RenderSetClipRect(renderer, nullptr);
}
