#include "sim/player_shots.h"

#include <climits>

#include "kit/kit.h"
#include "sim/entity.h"
#include "sim/pad.h"

namespace {
// One counter for the whole run: a shot sets it to 3 and every frame lowers
// it by 1, so while fire is held a shot leaves every third frame.
int g_fireCooldown = 0;

void FireFromPool(Player* player, int count) {
    for (int i = 0; i < count; ++i) {
        Shot* shot = &player->shots[i];
        if (shot->active != 0) continue;
        shot->x = WrapSub(GetCenterX(player), shot->width / 2);
        shot->y = WrapSub(GetCenterY(player), shot->height / 2);
        shot->active = 1;
        g_fireCooldown = kFireCooldownFrames;
        return;
    }
}
}  // namespace

void UpdatePlayerShots(Player* player) {
    // The count is taken once: it bounds both walks even if a shot changes it.
    const int count = player->shotCount;
    const int pad = KitReadPad(kKitInputKeyboardAndPad1);

    if ((pad & PadFire) && g_fireCooldown <= 0) FireFromPool(player, count);

    for (int i = 0; i < count; ++i) {
        Shot* shot = &player->shots[i];
        if (shot->active == 0) continue;
        MoveBy(shot, 0, kPlayerShotStep);
        if (IsFullyOutside(shot, kPlayfieldLeft, kPlayfieldTop, kPlayfieldRight, kPlayfieldBottom)) {
            shot->active = 0;
        }
    }

    // Any value of 0 or below allows the next shot, so stopping at the
    // bottom of the range changes nothing but keeps the count defined.
    if (g_fireCooldown > INT_MIN) --g_fireCooldown;
}

int FireCooldown() { return g_fireCooldown; }
void ResetFireCooldown() { g_fireCooldown = 0; }
