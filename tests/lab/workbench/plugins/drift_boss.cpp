// A small boss that drifts right by DRIFT_STEP milli-pixels a frame and
// drops a shot every 10 frames. Built twice with different steps, it stands
// for an author's rebuild with changed behaviour.
#include <cstdlib>

#include "plugin/boss_plugin.h"

#ifndef DRIFT_STEP
#define DRIFT_STEP 1000
#endif

namespace {
constexpr int kShots = 16;
struct DriftBoss {
    Boss boss;
    Shot shots[kShots];
    int frame;
};
char g_bossImage[] = "Image/missing_boss.png";
char g_shotImage[] = "Image/missing_shot.png";
}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    auto* d = static_cast<DriftBoss*>(std::calloc(1, sizeof(DriftBoss)));
    d->boss = Boss{100000, 40000, 64000, 64000, 48000, 48000, 1, bossGraphic, 0, d->shots, kShots};
    for (Shot& s : d->shots) s = Shot{0, 0, 8000, 8000, 6000, 6000, 0, bossShotGraphic, 0, 0};
    return &d->boss;
}

char* DLL_GetGraphicPath() { return g_bossImage; }
char* DLL_GetShotGraphicPath() { return g_shotImage; }

void DLL_Update(Boss* boss, Player*) {
    auto* d = reinterpret_cast<DriftBoss*>(boss);
    ++d->frame;
    boss->x += DRIFT_STEP;
    if (boss->x > 300000) boss->x = 40000;
    boss->param = d->frame;
}

void DLL_UpdateShot(Boss* boss, Player*) {
    auto* d = reinterpret_cast<DriftBoss*>(boss);
    if (d->frame % 10 == 0) {
        Shot& s = d->shots[(d->frame / 10) % kShots];
        s.x = boss->x + 28000;
        s.y = boss->y + 64000;
        s.active = 1;
        s.param2 = d->frame;
    }
    for (Shot& s : d->shots) {
        if (s.active == 0) continue;
        s.y += 4000;
        if (s.y > 464000) s.active = 0;
    }
}

void DLL_Destroy(Boss* boss) { std::free(boss); }
