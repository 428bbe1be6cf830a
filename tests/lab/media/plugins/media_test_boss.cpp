// A small boss for the clip and heatmap tests, built once per way it fires:
//   MEDIA_BOSS_COLUMN  one shot at a time, straight down a fixed column
//                      (kColumnX), back at the top once it leaves play
//   MEDIA_BOSS_AIMED   a shot every 12 frames from the boss's centre
//                      straight at where the player is
// Its images are Image/media_boss.png and Image/media_shot.png in the
// working folder, which the tests fill with images of a few colours.
#include <cmath>
#include <cstdlib>

#include "plugin/boss_plugin.h"

namespace {
constexpr int kShots = 16;
constexpr int kShotSize = 16000;
constexpr int kShotHitSize = 6000;
#ifdef MEDIA_BOSS_COLUMN
// The shot's hit box spans x 205000 to 211000: pixels 205 to 210.
constexpr int kColumnX = 200000;
constexpr int kColumnTop = 80000;
constexpr int kColumnStep = 4000;
#endif

struct State {
    Boss boss;
    Shot shots[kShots];
};
int g_frame = 0;
}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    g_frame = 0;
    auto* s = static_cast<State*>(std::calloc(1, sizeof(State)));
    s->boss.x = 192000;
    s->boss.y = 24000;
    s->boss.width = s->boss.height = 48000;
    s->boss.hitWidth = s->boss.hitHeight = 32000;
    s->boss.active = 1;
    s->boss.graphic = bossGraphic;
    s->boss.shots = s->shots;
    s->boss.shotCount = kShots;
    for (Shot& shot : s->shots) {
        shot.width = shot.height = kShotSize;
        shot.hitWidth = shot.hitHeight = kShotHitSize;
        shot.graphic = bossShotGraphic;
    }
    return &s->boss;
}

char* DLL_GetGraphicPath() { return const_cast<char*>("Image/media_boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("Image/media_shot.png"); }

void DLL_Update(Boss* boss, Player*) { boss->param = ++g_frame; }

void DLL_UpdateShot(Boss* boss, Player* player) {
#ifdef MEDIA_BOSS_COLUMN
    (void)player;
    Shot& shot = boss->shots[0];
    if (shot.active == 0 || shot.y > kPlayfieldBottom) {
        shot.x = kColumnX;
        shot.y = kColumnTop;
        shot.active = 1;
    } else {
        shot.y += kColumnStep;
    }
#endif
#ifdef MEDIA_BOSS_AIMED
    for (int i = 0; i < kShots; ++i) {
        Shot& shot = boss->shots[i];
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
        if (shot.y > kPlayfieldBottom || shot.y < 0 || shot.x < 0 || shot.x > kPlayfieldRight) shot.active = 0;
    }
    if (g_frame % 12 != 1) return;
    for (int i = 0; i < kShots; ++i) {
        Shot& shot = boss->shots[i];
        if (shot.active != 0) continue;
        shot.x = boss->x + boss->width / 2 - kShotSize / 2;
        shot.y = boss->y + boss->height / 2 - kShotSize / 2;
        const double dx = (player->x + player->width / 2) - (shot.x + kShotSize / 2);
        const double dy = (player->y + player->height / 2) - (shot.y + kShotSize / 2);
        const double length = std::sqrt(dx * dx + dy * dy);
        shot.param = static_cast<int>(std::lround(dx / length * 5000));
        shot.param2 = static_cast<int>(std::lround(dy / length * 5000));
        shot.active = 1;
        break;
    }
#endif
}

void DLL_Destroy(Boss* boss) { std::free(boss); }
