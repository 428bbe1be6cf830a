// A boss that needs nothing but the header: no C or C++ runtime, no heap, so
// a compiler with no Windows libraries at all (clang for the MSVC target)
// builds it into a DLL whose exports carry MSVC's names. It sways across the
// top of the playfield, fires a shot straight down every 20 frames and
// counts its frames in param, which the bench shows on its panel.
#include "boss_plugin.h"

namespace {

constexpr int kShots = 16;

Boss g_boss;
Shot g_shots[kShots];
int g_dx = 2000;
char g_graphic[] = "Image\\quorvane_boss.png";
char g_shotGraphic[] = "Image\\quorvane_shot.png";

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    g_boss = Boss{};
    g_boss.x = 190000;
    g_boss.y = 40000;
    g_boss.width = g_boss.height = 64000;
    g_boss.hitWidth = g_boss.hitHeight = 40000;
    g_boss.active = 1;
    g_boss.graphic = bossGraphic;
    g_boss.shots = g_shots;
    g_boss.shotCount = kShots;
    for (Shot& shot : g_shots) {
        shot = Shot{};
        shot.width = shot.height = 16000;
        shot.hitWidth = shot.hitHeight = 8000;
        shot.graphic = bossShotGraphic;
    }
    g_dx = 2000;
    return &g_boss;
}

char* DLL_GetGraphicPath() { return g_graphic; }
char* DLL_GetShotGraphicPath() { return g_shotGraphic; }

void DLL_Update(Boss* boss, Player*) {
    ++boss->param;
    if (boss->x + g_dx < kPlayfieldLeft || boss->x + boss->width + g_dx > kPlayfieldRight) g_dx = -g_dx;
    boss->x += g_dx;
    if (boss->param % 20 != 0) return;
    for (Shot& shot : g_shots) {
        if (shot.active != 0) continue;
        shot.x = boss->x + (boss->width - shot.width) / 2;
        shot.y = boss->y + boss->height;
        shot.active = 1;
        break;
    }
}

void DLL_UpdateShot(Boss*, Player*) {
    for (Shot& shot : g_shots) {
        if (shot.active == 0) continue;
        shot.y += 4000;
        if (shot.y > kPlayfieldBottom) shot.active = 0;
    }
}

void DLL_Destroy(Boss*) {}
