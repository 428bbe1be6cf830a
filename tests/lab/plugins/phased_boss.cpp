// A boss in three phases whose figures are known, for `difficulty`: its
// phase is the global g_phase (1, 2, 3 from frames 1, 100, 200).
//   1  nothing fires
//   2  at frame 180, for 20 frames, everything but a column one hit box
//      wide is covered; the column lies 13 full steps left of the start, so
//      the player must set off 12 frames before it, knowing it by then
//   3  from frame 200 a wall of shots falls over the whole width with one
//      gap of 24 px right above the start: standing still passes it 8 px
//      clear of both sides (PHASED_TIGHT: a gap of 14 px, 3 px clear;
//      PHASED_CLOSED: no gap, not dodgeable)
// None of it looks at the player.
#include <cstdlib>

#include "dodge_boss_parts.h"
#include "plugin/boss_plugin.h"

int g_phase = 0;

namespace {

constexpr int kShots = 64;
constexpr int kShotSize = 16000;
constexpr int kShotHit = 6000;

constexpr int kColumnFrame = 180;
constexpr int kColumnX = 320000 - 4000 * 13;

// The wall: centres 12000 apart (gaps of 6000 between hit boxes, too narrow
// for the player's 8000), falling 4000 a frame. The player's hit box at the
// start is x 332000 to 340000; the gap is centred on it.
constexpr int kWallFrame = 200;
constexpr int kWallStep = 4000;
constexpr int kWallPitch = 12000;
#if defined(PHASED_TIGHT)
constexpr int kGap = 14000;
#else
constexpr int kGap = 24000;
#endif
constexpr int kGapLeftCentre = 336000 - kGap / 2 - kShotHit / 2;  // the shot left of the gap

int g_frame = 0;

void WallShot(Shot* shot, int centreX) {
    shot->width = shot->height = kShotSize;
    shot->hitWidth = shot->hitHeight = kShotHit;
    shot->x = centreX - kShotSize / 2;
    shot->y = kPlayfieldTop - kShotSize / 2;
    shot->param = 0;
    shot->param2 = kWallStep;
    shot->active = 1;
}

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    return MakeBossWithShots<kShots>(bossGraphic, bossShotGraphic, kShotSize, kShotHit);
}

char* DLL_GetGraphicPath() { return const_cast<char*>(LAB_BOSS_IMAGE_DIR "/quorvane_boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>(LAB_BOSS_IMAGE_DIR "/quorvane_shot.png"); }

void DLL_Update(Boss*, Player*) {
    ++g_frame;
    g_phase = g_frame < 100 ? 1 : g_frame < kWallFrame ? 2 : 3;
}

void DLL_UpdateShot(Boss* boss, Player*) {
    for (int i = 0; i < boss->shotCount; ++i) {
        Shot& shot = boss->shots[i];
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
        if (shot.y > kPlayfieldBottom) shot.active = 0;
    }
    if (g_frame == kColumnFrame) {
        // The column's hit boxes: the player's, x + 12000 to x + 20000, touches both.
        CoverColumns(&boss->shots[0], kPlayfieldLeft - 100000, kColumnX + 12000);
        CoverColumns(&boss->shots[1], kColumnX + 20000, kPlayfieldRight + 100000);
    }
    if (g_frame == kColumnFrame + 20) boss->shots[0].active = boss->shots[1].active = 0;
    if (g_frame == kWallFrame) {
        int n = 0;
        for (int c = kGapLeftCentre; c > kPlayfieldLeft - kWallPitch; c -= kWallPitch) WallShot(&boss->shots[2 + n++], c);
#ifdef PHASED_CLOSED
        const int right = kGapLeftCentre + kWallPitch;
#else
        const int right = kGapLeftCentre + kGap + kShotHit;
#endif
        for (int c = right; c < kPlayfieldRight + kWallPitch; c += kWallPitch) WallShot(&boss->shots[2 + n++], c);
    }
}

void DLL_Destroy(Boss* boss) { std::free(boss); }
