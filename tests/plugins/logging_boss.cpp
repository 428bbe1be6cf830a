// A boss for the end-to-end tests of a bench that runs out of sight of the
// test (under Wine): it plays a small fight (sways, fires a shot down every
// 20 frames) and writes, every frame, what the bench handed it and what it
// left, one line a frame in boss_log.txt in the current folder:
//   frame playerX playerY playerShotsInPlay bossX bossY bossShotsInPlay
#include <cstdio>

#include "boss_plugin.h"

namespace {

constexpr int kShots = 16;

struct State {
    Boss boss;
    Shot shots[kShots];
    int dx;
    std::FILE* log;
};
State g_state;

int InPlay(const Shot* shots, int count) {
    int n = 0;
    for (int i = 0; shots != nullptr && i < count; ++i) n += shots[i].active != 0;
    return n;
}

char g_graphic[] = "Image\\quorvane_boss.png";
char g_shotGraphic[] = "Image\\quorvane_shot.png";

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    State& s = g_state;
    s = State{};
    s.boss.x = 190000;
    s.boss.y = 40000;
    s.boss.width = s.boss.height = 64000;
    s.boss.hitWidth = s.boss.hitHeight = 40000;
    s.boss.active = 1;
    s.boss.graphic = bossGraphic;
    s.boss.shots = s.shots;
    s.boss.shotCount = kShots;
    for (Shot& shot : s.shots) {
        shot.width = shot.height = 16000;
        shot.hitWidth = shot.hitHeight = 8000;
        shot.graphic = bossShotGraphic;
    }
    s.dx = 2000;
    s.log = std::fopen("boss_log.txt", "wb");
    return &s.boss;
}

char* DLL_GetGraphicPath() { return g_graphic; }
char* DLL_GetShotGraphicPath() { return g_shotGraphic; }

void DLL_Update(Boss* boss, Player* player) {
    State& s = g_state;
    ++boss->param;
    if (boss->x + s.dx < kPlayfieldLeft || boss->x + boss->width + s.dx > kPlayfieldRight) s.dx = -s.dx;
    boss->x += s.dx;
    if (boss->param % 20 == 0) {
        for (Shot& shot : s.shots) {
            if (shot.active != 0) continue;
            shot.x = boss->x + (boss->width - shot.width) / 2;
            shot.y = boss->y + boss->height;
            shot.active = 1;
            break;
        }
    }
    if (s.log != nullptr) {
        std::fprintf(s.log, "%d %d %d %d %d %d %d\n", boss->param, player->x, player->y,
                     InPlay(player->shots, player->shotCount), boss->x, boss->y, InPlay(s.shots, kShots));
    }
}

void DLL_UpdateShot(Boss*, Player*) {
    for (Shot& shot : g_state.shots) {
        if (shot.active == 0) continue;
        shot.y += 4000;
        if (shot.y > kPlayfieldBottom) shot.active = 0;
    }
}

void DLL_Destroy(Boss*) {
    if (g_state.log != nullptr) std::fclose(g_state.log);
    g_state.log = nullptr;
}
