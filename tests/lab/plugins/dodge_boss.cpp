// Bosses with known answers for the dodge's tests, one per build:
//   (none)            a wall of shots across the whole playfield, falling so
//                     that no position is left below it from frame 300 on:
//                     a hit is unavoidable there and not before
//   DODGE_WALL_GAP    the same wall with one gap exactly one ship's hit box
//                     wide, an odd number of half-speed steps to the side of
//                     the start: only a path with a half-speed sideways step
//                     gets through
//   DODGE_WALL_GUARD  the gap wall, but a player that once stands where it
//                     fits the gap (x 62000) makes the boss fill the gap:
//                     not dodgeable, and the boss depends on the player only
//                     where few inputs go
//   DODGE_STREAM      a stream of shots aimed at the player, one every third
//                     frame: standing still is hit, a steady sidestep is not
//   DODGE_WIDE_GAP    the wall with one gap of 24 px between two shots' hit
//                     boxes: the player's 8 px hit box passes it 8 px clear
//                     of both, and of nothing else by less
//   DODGE_LATE_GAP=K  at frame 200, for 20 frames, everything but a column
//                     one hit box wide is covered; the column lies K + 1 full
//                     steps to the side of the start (to the left, or to the
//                     right with DODGE_LATE_GAP_RIGHT), so the player must set
//                     off at frame 200 - K, knowing frame 200 by then
//   DODGE_NARROWING   two columns of shots close in from the sides, a pixel
//                     a frame from frame 120 to 240, then stay
//   DODGE_TAKES_DAMAGE  (with the wall) counts the player's shots that hit it
//                     in its param, as the template does: the boss's record
//                     follows the player, its shots do not
// Only the last looks at the player's shots, and all but the guarded wall
// and the stream fire the same whatever the player does.
#if (defined(DODGE_WALL_GUARD) || defined(DODGE_WIDE_GAP)) && !defined(DODGE_WALL_GAP)
#define DODGE_WALL_GAP
#endif
#include <cmath>
#include <cstdlib>

#include "dodge_boss_parts.h"
#include "plugin/boss_plugin.h"

namespace {
constexpr int kShots = 128;
constexpr int kShotSize = 16000;
constexpr int kShotHit = 6000;

// The wall: shot centres 12000 apart from x 35000 (their hit boxes leave
// gaps of 6000, too narrow for the player's 8000), falling 4000 a frame, too
// little for the player to slip through it between two frames. Its centres
// reach y 444000 at frame 300, so the hit boxes (441000 to 447000) cover the
// lowest row the player can stand on (y 432000, hit box 444000 to 452000);
// a frame before (437000 to 443000) they did not.
constexpr int kWallFirstCentre = 35000;
constexpr int kWallPitch = 12000;
constexpr int kWallShots = 33;
constexpr int kWallStep = 4000;
constexpr int kWallClosingFrame = 300;
constexpr int kWallClosingY = 444000;
constexpr int kWallAppears = kWallClosingFrame - (kWallClosingY - kPlayfieldTop) / kWallStep;  // at the top
// The gap: after shot 3 the centres move 2000 further right, so the gap
// there is 8000, and the one place the player fits is x 62000, 129 half
// steps left of the start (320000). Wide, they move 18000: the gap is
// 74000 to 98000, and the player's hit box (x + 12000 to x + 20000) is 8000
// clear of both sides at x 70000 only.
constexpr int kGapAfter = 3;
#ifdef DODGE_WIDE_GAP
constexpr int kGapWidening = 18000;
#else
constexpr int kGapWidening = 2000;
#endif

// The late gap: two blocks covering every position but the column at x
// kLateColumnX from frame kLateFrame on, for kLateFrames frames.
#ifdef DODGE_LATE_GAP
#ifdef DODGE_LATE_GAP_RIGHT
constexpr int kLateSide = 1;
#else
constexpr int kLateSide = -1;
#endif
constexpr int kLateFrame = 200;
constexpr int kLateFrames = 20;
constexpr int kLateColumnX = 320000 + kLateSide * 4000 * (DODGE_LATE_GAP + 1);
#endif

// The narrowing columns: shots 12000 apart from the top to the bottom of the
// playfield (their 6000 hit boxes leave gaps too narrow to pass), centred at
// x 32000 and 416000 until frame 120, then 1000 a frame further in until
// frame 240.
constexpr int kNarrowShots = 38;
constexpr int kNarrowFrom = 120;
constexpr int kNarrowTo = 240;

// The stream: from the boss's centre at the player's centre, 7000 a frame.
constexpr int kStreamEvery = 3;
constexpr int kStreamFrom = 30;
constexpr int kStreamSpeed = 7000;

constexpr int kGapPlayerX = 62000;

int g_frame = 0;  // frames run since the library was loaded
#ifdef DODGE_WALL_GUARD
bool g_gapFound = false;   // the player stood in line with the gap
bool g_gapFilled = false;
#endif

Shot* FreeShot(Boss* boss) {
    for (int i = 0; i < boss->shotCount; ++i) {
        if (boss->shots[i].active == 0) return &boss->shots[i];
    }
    return nullptr;
}

void Fire(Boss* boss, int centreX, int centreY, int vx, int vy) {
    Shot* shot = FreeShot(boss);
    if (shot == nullptr) return;
    shot->x = centreX - kShotSize / 2;
    shot->y = centreY - kShotSize / 2;
    shot->param = vx;
    shot->param2 = vy;
    shot->active = 1;
}
}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    return MakeBossWithShots<kShots>(bossGraphic, bossShotGraphic, kShotSize, kShotHit);
}

char* DLL_GetGraphicPath() { return const_cast<char*>(LAB_BOSS_IMAGE_DIR "/quorvane_boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>(LAB_BOSS_IMAGE_DIR "/quorvane_shot.png"); }

void DLL_Update(Boss* boss, Player* player) {
    ++g_frame;
#ifdef DODGE_TAKES_DAMAGE
    for (int i = 0; i < player->shotCount; ++i) {
        Shot& shot = player->shots[i];
        const bool overlaps = shot.x + shot.width > boss->x && boss->x + boss->width > shot.x &&
                              shot.y + shot.height > boss->y && boss->y + boss->height > shot.y;
        if (shot.active != 0 && overlaps) {
            shot.active = 0;
            ++boss->param;
        }
    }
#else
    (void)boss;
#endif
#ifdef DODGE_WALL_GUARD
    if (player->x == kGapPlayerX) g_gapFound = true;
#else
    (void)player;
#endif
}

#ifdef DODGE_NARROWING
int NarrowCentre(int frame, int edge, int inward) {
    const int moved = frame < kNarrowFrom ? 0 : (frame > kNarrowTo ? kNarrowTo : frame) - kNarrowFrom;
    return edge + inward * 1000 * moved;
}
#endif

void DLL_UpdateShot(Boss* boss, Player* player) {
#ifdef DODGE_LATE_GAP
    (void)player;
    if (g_frame == kLateFrame) {
        // The column's hit boxes: the player's, x + 12000 to x + 20000, touches both.
        CoverColumns(&boss->shots[0], kPlayfieldLeft - 100000, kLateColumnX + 12000);
        CoverColumns(&boss->shots[1], kLateColumnX + 20000, kPlayfieldRight + 100000);
    }
    if (g_frame == kLateFrame + kLateFrames) boss->shots[0].active = boss->shots[1].active = 0;
    return;
#endif
#ifdef DODGE_NARROWING
    (void)player;
    for (int i = 0; i < 2 * kNarrowShots; ++i) {
        Shot& shot = boss->shots[i];
        const bool left = i < kNarrowShots;
        const int centre = left ? NarrowCentre(g_frame, kPlayfieldLeft, 1) : NarrowCentre(g_frame, kPlayfieldRight, -1);
        shot.x = centre - kShotSize / 2;
        shot.y = kPlayfieldTop + (i % kNarrowShots) * 12000 - kShotSize / 2;
        shot.active = 1;
    }
    return;
#endif
    for (int i = 0; i < boss->shotCount; ++i) {
        Shot& shot = boss->shots[i];
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
        if (shot.y > kPlayfieldBottom || shot.y + shot.height < 0 || shot.x > kPlayfieldRight ||
            shot.x + shot.width < 0) {
            shot.active = 0;
        }
    }
#ifdef DODGE_STREAM
    if (g_frame >= kStreamFrom && g_frame % kStreamEvery == 0) {
        const int fromX = boss->x + boss->width / 2;
        const int fromY = boss->y + boss->height / 2;
        const double dx = player->x + player->width / 2 - fromX;
        const double dy = player->y + player->height / 2 - fromY;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > 0) {
            Fire(boss, fromX, fromY, static_cast<int>(dx * kStreamSpeed / length),
                 static_cast<int>(dy * kStreamSpeed / length));
        }
    }
#else
    (void)player;
    if (g_frame == kWallAppears) {
        for (int k = 0; k < kWallShots; ++k) {
            int centre = kWallFirstCentre + k * kWallPitch;
#ifdef DODGE_WALL_GAP
            if (k > kGapAfter) centre += kGapWidening;
#endif
            Fire(boss, centre, kPlayfieldTop, 0, kWallStep);
        }
    }
#ifdef DODGE_WALL_GUARD
    if (g_gapFound && !g_gapFilled && g_frame >= kWallAppears) {
        // One more shot in the gap, level with the wall.
        g_gapFilled = true;
        const int centre = kWallFirstCentre + kGapAfter * kWallPitch + (kWallPitch + kGapWidening) / 2;
        Fire(boss, centre, kPlayfieldTop + (g_frame - kWallAppears) * kWallStep, 0, kWallStep);
    }
#endif
#endif
}

void DLL_Destroy(Boss* boss) { std::free(boss); }
