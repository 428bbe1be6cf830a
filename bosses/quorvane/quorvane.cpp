// Minimal sample boss: one record with a fixed shot array, drifting side to
// side. (To be grown into the full sample boss.)
#include <cstdlib>

#include "boss_plugin.h"

namespace {
constexpr int kShotCount = 64;
int g_frame = 0;
}

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    Boss* boss = static_cast<Boss*>(std::calloc(1, sizeof(Boss)));
    Shot* shots = static_cast<Shot*>(std::calloc(kShotCount, sizeof(Shot)));
    if (!boss || !shots) {
        std::free(boss);
        std::free(shots);
        return nullptr;
    }
    boss->x = 192000;
    boss->y = 48000;
    boss->width = boss->height = 64000;
    boss->hitWidth = boss->hitHeight = 48000;
    boss->active = 1;
    boss->graphic = bossGraphic;
    boss->shots = shots;
    boss->shotCount = kShotCount;
    for (int i = 0; i < kShotCount; ++i) {
        shots[i].width = shots[i].height = 16000;
        shots[i].hitWidth = shots[i].hitHeight = 8000;
        shots[i].graphic = bossShotGraphic;
    }
    return boss;
}

char* DLL_GetGraphicPath() { return const_cast<char*>("Image\\quorvane_boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("Image\\quorvane_shot.png"); }

void DLL_Update(Boss* boss, Player*) {
    ++g_frame;
    const int phase = g_frame % 240;
    boss->x += phase < 120 ? 1000 : -1000;
}

void DLL_UpdateShot(Boss*, Player*) {}

void DLL_Destroy(Boss* boss) {
    if (!boss) return;
    std::free(boss->shots);
    std::free(boss);
}
