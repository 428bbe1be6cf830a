// A small boss for the lab's tests, built once per fault it is to show:
//   LAB_BOSS_DIVERGE_AT   from this frame on, shot 17 drifts 1000 to the right
//   LAB_BOSS_DIVERGE_BOSS ...and the boss itself sits 500 lower (two places)
//   LAB_BOSS_DIVERGE_ALL  ...every shot drifts, not only 17 (a hundred fields)
//   LAB_BOSS_ALLOCATES    allocates and frees a block in every DLL_Update
//   LAB_BOSS_NULL_SHOTS   from frame 10 on, shots is null with shotCount 5
//   LAB_BOSS_CLOCK        param follows the clock: no two runs are alike
//   LAB_BOSS_LOST_SHOTS   its shots fly off downward and never leave play
//   LAB_BOSS_CRASH_AT     DLL_Update writes through a null pointer at this frame
//   LAB_BOSS_NO_SLOT      DLL_Create does not keep the boss's image slot
//   LAB_BOSS_IMPORTS      sways by the C library's sin() and calls rand(),
//                         the imports `check` warns of (its fights still
//                         repeat on one machine)
//   LAB_BOSS_BAD_IMAGES   its image is missing, its shot's image is a file
//                         the test damages (both beside the library)
// Without any of them it is a plain, deterministic boss. Its frame counter is
// a global on purpose: a fresh load of the library must start it at 0.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "plugin/boss_plugin.h"

namespace {
constexpr int kShots = 32;
int g_updates = 0;  // DLL_Update calls since the library was loaded

struct State {
    Boss boss;
    Shot shots[kShots];
};
}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    auto* s = static_cast<State*>(std::calloc(1, sizeof(State)));
    s->boss.x = 180000;
    s->boss.y = 40000;
    s->boss.width = s->boss.height = 64000;
    s->boss.hitWidth = s->boss.hitHeight = 40000;
    s->boss.active = 1;
#ifndef LAB_BOSS_NO_SLOT
    s->boss.graphic = bossGraphic;
#else
    (void)bossGraphic;
#endif
    s->boss.shots = s->shots;
    s->boss.shotCount = kShots;
    for (Shot& shot : s->shots) {
        shot.width = shot.height = 16000;
        shot.hitWidth = shot.hitHeight = 6000;
        shot.graphic = bossShotGraphic;
    }
    return &s->boss;
}

#ifndef LAB_BOSS_BAD_IMAGES
char* DLL_GetGraphicPath() { return const_cast<char*>(LAB_BOSS_IMAGE_DIR "/quorvane_boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>(LAB_BOSS_IMAGE_DIR "/quorvane_shot.png"); }
#else
char* DLL_GetGraphicPath() { return const_cast<char*>("lab_no_such_image.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("lab_damaged_shot.png"); }
#endif

void DLL_Update(Boss* boss, Player*) {
    const int frame = g_updates++;
    boss->param = g_updates;
    // Sway a hundred pixels to the right and back.
    const int step = frame % 200;
    boss->x = 180000 + (step < 100 ? step : 200 - step) * 1000;
#ifdef LAB_BOSS_IMPORTS
    boss->x = 180000 + static_cast<int>(std::sin(frame * 0.05) * 50000.0);
    // rand()'s sequence carries over from one load to the next: kept out of
    // the boss's state, so only the import shows.
    const int noise = std::rand();
    asm volatile("" : : "r"(noise));
#endif
#ifdef LAB_BOSS_ALLOCATES
    void* block = std::malloc(64);
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
#endif
#ifdef LAB_BOSS_CLOCK
    boss->param = static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFF);
#endif
#ifdef LAB_BOSS_NULL_SHOTS
    if (frame >= 10) {
        boss->shots = nullptr;
        boss->shotCount = 5;
    }
#endif
#ifdef LAB_BOSS_CRASH_AT
    if (frame == LAB_BOSS_CRASH_AT) {
        // An unmapped address, read at run time so the compiler keeps the store.
        static volatile std::uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    }
#endif
}

void DLL_UpdateShot(Boss* boss, Player* player) {
    if (boss->shots == nullptr) return;
    const int frame = g_updates - 1;
    for (int i = 0; i < boss->shotCount; ++i) {
        Shot& shot = boss->shots[i];
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
#ifndef LAB_BOSS_LOST_SHOTS
        if (shot.y > kPlayfieldBottom) shot.active = 0;
#endif
    }
    if (frame % 8 == 0) {
        for (int i = 0; i < boss->shotCount; ++i) {
            Shot& shot = boss->shots[i];
            if (shot.active != 0) continue;
            shot.x = boss->x + boss->width / 2 - shot.width / 2;
            shot.y = boss->y + boss->height;
            shot.param = (player->x - shot.x) / 100;
            shot.param2 = 3000;
            shot.active = 1;
            break;
        }
    }
#ifdef LAB_BOSS_DIVERGE_AT
    if (frame >= LAB_BOSS_DIVERGE_AT && boss->shotCount > 17) boss->shots[17].x += 1000;
#ifdef LAB_BOSS_DIVERGE_ALL
    if (frame >= LAB_BOSS_DIVERGE_AT) {
        for (int i = 0; i < boss->shotCount; ++i) {
            boss->shots[i].x += 7;
            boss->shots[i].y += 7;
            boss->shots[i].param += 7;
        }
    }
#endif
#ifdef LAB_BOSS_DIVERGE_BOSS
    if (frame >= LAB_BOSS_DIVERGE_AT) boss->y = 40000 + 500;
#endif
#endif
}

void DLL_Destroy(Boss* boss) { std::free(boss); }
