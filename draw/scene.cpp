#include "draw/scene.h"

#include "kit/kit.h"
#include "sim/entity.h"

namespace {
constexpr int kBackgroundX = 32;            // the playfield's left edge
constexpr int kBackgroundWrapAt = 464;      // a copy whose top reached here...
constexpr int kBackgroundRestartY = -428;   // ...jumps back above the other
constexpr int kBackgroundStep = 4;          // pixels per frame

// Two copies 448 pixels apart (modulo 896), so an image as tall as the
// playfield joins itself without a seam.
BackgroundScroll g_scroll{kBackgroundStartY1, kBackgroundStartY2};

int NextScroll(int y) { return y < kBackgroundWrapAt ? y + kBackgroundStep : kBackgroundRestartY; }

template <class E> void DrawEntity(const E* entity) {
    if (entity->active == 0) return;
    // The handle is read through the slot now, so an image loaded after the
    // record was made is the one drawn.
    KitDrawImage(MilliToPixel(entity->x), MilliToPixel(entity->y), *entity->graphic, 1);
}

template <class C> void DrawCharacterShots(const C* character) {
    const int count = WalkedShotCount(character);
    for (int i = 0; i < count; ++i) DrawEntity(&character->shots[i]);
}
}  // namespace

void LoadGraphics(GraphicTable* table) {
    table->frame = KitLoadImage("Image\\frame.png", 0);
    table->player = KitLoadImage("Image\\player.png", 0);
    table->shot = KitLoadImage("Image\\shot.png", 0);
    table->boss = KitLoadImage(DLL_GetGraphicPath(), 0);
    table->bossShot = KitLoadImage(DLL_GetShotGraphicPath(), 0);
    table->background = KitLoadImage("Image\\back_ground.png", 0);
}

void DrawFrame(const Simulation* simulation) {
    KitDrawImage(0, 0, SimulationGraphics(simulation)->frame, 1);
}

void DrawBackground(const Simulation* simulation) {
    g_scroll.y1 = NextScroll(g_scroll.y1);
    g_scroll.y2 = NextScroll(g_scroll.y2);
    const int handle = SimulationGraphics(simulation)->background;
    KitDrawImage(kBackgroundX, g_scroll.y1, handle, 0);
    KitDrawImage(kBackgroundX, g_scroll.y2, handle, 0);
}

void DrawSprite(const Shot* entity) { DrawEntity(entity); }
void DrawSprite(const Player* entity) { DrawEntity(entity); }
void DrawSprite(const Boss* entity) { DrawEntity(entity); }
void DrawShots(const Player* character) { DrawCharacterShots(character); }
void DrawShots(const Boss* character) { DrawCharacterShots(character); }

BackgroundScroll CurrentBackgroundScroll() { return g_scroll; }

BackgroundScroll BackgroundScrollAfter(int frames) {
    // Each copy runs through the same cycle: up from -428 by 4 to 464, then
    // back, 224 frames a turn. Whole turns change nothing.
    constexpr int kCycle = (kBackgroundWrapAt - kBackgroundRestartY) / kBackgroundStep + 1;
    BackgroundScroll scroll{kBackgroundStartY1, kBackgroundStartY2};
    for (int i = 0; i < (frames > 0 ? frames % kCycle : 0); ++i) {
        scroll.y1 = NextScroll(scroll.y1);
        scroll.y2 = NextScroll(scroll.y2);
    }
    return scroll;
}

void SetBackgroundScroll(BackgroundScroll scroll) { g_scroll = scroll; }
void ResetBackgroundScroll() { g_scroll = BackgroundScroll{kBackgroundStartY1, kBackgroundStartY2}; }
