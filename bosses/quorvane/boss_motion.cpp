#include "boss_motion.h"

#include "fixed_trig.h"

namespace quorvane {

namespace {
// The entry eases out: a twentieth of the way left each frame, never slower
// than the floor, so it lands on home in about a second and a half.
constexpr int kEntryEase = 20;
constexpr int kEntryMinStep = 600;
// Angle steps per frame: one figure-eight every 512 frames (about 9 s).
constexpr int kPathStep = 2;
}  // namespace

void PlaceAtEntry(State& state) {
    state.boss.x = kHomeX;
    state.boss.y = kEntryY;
}

bool StepEntry(State& state) {
    Boss& boss = state.boss;
    int step = (kHomeY - boss.y) / kEntryEase;
    if (step < kEntryMinStep) step = kEntryMinStep;
    boss.y += step;
    if (boss.y < kHomeY) return false;
    boss.y = kHomeY;
    return true;
}

void StepPath(State& state) {
    state.pathAngle = (state.pathAngle + kPathStep) & (kAngleSteps - 1);
    // Across once while up-and-down twice: a figure-eight lying on its side,
    // starting from home at angle 0 so it leaves the entry without a jump.
    state.boss.x = kHomeX + ScaleBySin(kSwayX, state.pathAngle);
    state.boss.y = kHomeY + ScaleBySin(kSwayY, 2 * state.pathAngle);
}

}  // namespace quorvane
