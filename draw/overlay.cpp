// The diagnostic overlay: drawn after the scene so that it lies over it.
#include "draw/overlay.h"

#include "kit/kit.h"
#include "sim/entity.h"
#include "sim/hits.h"

namespace {

constexpr int kCycleFrames = 50;
constexpr int kReadoutX = 565;
constexpr int kReadoutY = 460;
constexpr int kPanelLeft = 448000;  // milli-pixels
constexpr int kPlayerPanelTop = 0;  // pixels
constexpr int kBossPanelTop = 180;
constexpr int kLinePitch = 12;
constexpr int kPanelFontSize = 12;
constexpr int kPanelFontThickness = 1;
constexpr KitColour kInk = 0;

FpsMeter g_meter;

template <EntityRecord E> void OutlineHitBox(const E* entity) {
    if (entity->active == 0) return;
    const HitBox box = GetHitBox(entity);
    KitDrawRect(MilliToPixel(box.left), MilliToPixel(box.top), MilliToPixel(box.right),
                MilliToPixel(box.bottom), kInk, 0);
}

template <CharacterRecord C> void OutlineShots(const C* character) {
    const int count = WalkedShotCount(character);
    for (int i = 0; i < count; ++i) OutlineHitBox(&character->shots[i]);
}

// The panel does not look at `active`: a character out of play still shows
// where it is and what its shots are doing.
template <CharacterRecord C>
void DrawPanel(const C* character, int left, int top, int hitsThisFrame, int hitsTotal) {
    KitSetFontSize(kPanelFontSize);
    KitSetFontThickness(kPanelFontThickness);
    const int x = MilliToPixel(left);
    KitDrawText(x, top + kLinePitch * 0, kInk, "x:%d", character->x);
    KitDrawText(x, top + kLinePitch * 1, kInk, "y:%d", character->y);
    KitDrawText(x, top + kLinePitch * 2, kInk, "shot/shots : %d / %d", CountActiveShots(character),
                character->shotCount);
    KitDrawText(x, top + kLinePitch * 3, kInk, "param:%d", character->param);
    KitDrawText(x, top + kLinePitch * 4, kInk, "hit:%d", hitsThisFrame);
    KitDrawText(x, top + kLinePitch * 5, kInk, "hits:%d", hitsTotal);
}

}  // namespace

void UpdateFpsMeter() {
    if (g_meter.frameIndex == 0) g_meter.startTime = KitClockMs();
    if (g_meter.frameIndex == kCycleFrames - 1) {
        g_meter.endTime = KitClockMs();
        // Both readings come from the same point of the frame, so the span
        // covers 49 frame periods; dividing it by 50 is how the readout has
        // always been worked out, and it is kept so its numbers stay comparable.
        // The one cycle whose readings lie either side of the clock's wrap is
        // measured by its true span.
        const int elapsed = KitClockElapsedMs(g_meter.startTime, g_meter.endTime);
        const double frameMs = static_cast<double>(elapsed) / 50.0;
        g_meter.fps = 1000.0 / frameMs;
        g_meter.frameIndex = 0;
    } else {
        ++g_meter.frameIndex;
    }
    if (g_meter.fps != 0.0) KitDrawText(kReadoutX, kReadoutY, kInk, "FPS %.1f", g_meter.fps);
}

const FpsMeter* CurrentFpsMeter() { return &g_meter; }

void ResetFpsMeter() { g_meter = FpsMeter{}; }

void DrawOverlay(const Simulation* simulation) {
    DrawHitBoxes(simulation);
    DrawInfoPanel(SimulationPlayer(simulation), kPanelLeft, kPlayerPanelTop);
    DrawInfoPanel(SimulationBoss(simulation), kPanelLeft, kBossPanelTop);
}

void DrawHitBoxes(const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    DrawHitBox(player);
    DrawHitBox(boss);
    OutlineShots(player);
    OutlineShots(boss);
}

void DrawHitBox(const Shot* entity) { OutlineHitBox(entity); }
void DrawHitBox(const Player* entity) { OutlineHitBox(entity); }
void DrawHitBox(const Boss* entity) { OutlineHitBox(entity); }

void DrawInfoPanel(const Player* character, int left, int top) {
    const HitTally* tally = CurrentHitTally();
    DrawPanel(character, left, top, tally->playerHitsThisFrame, tally->playerHitsTotal);
}

void DrawInfoPanel(const Boss* character, int left, int top) {
    const HitTally* tally = CurrentHitTally();
    DrawPanel(character, left, top, tally->bossHitsThisFrame, tally->bossHitsTotal);
}
