// A boss written as the template and the author's guide say: all its state
// in one struct behind the Boss* (the Boss its first member), no globals but
// one the compiler drops, four phases one after another, shots aimed at the
// player. Built as an author builds it (-O2 -g, hidden symbols). One of
// TRIAL_CRASH_AT, TRIAL_EXIT_AT or TRIAL_HANG_AT makes the DLL_Update that
// makes that frame fault, call exit(3) or never return.
#include <cstdlib>
#include <new>

#include "plugin/boss_plugin.h"

namespace {

constexpr int kShotCount = 32;
constexpr int kPhaseFrames = 150;

struct TrialState {
    Boss boss;
    Shot shots[kShotCount];
    int frame;  // frame N is made by the Nth DLL_Update: it holds N after it
    int phase;  // 0 to 3, a new one every 150 frames
    int phaseStart[4];
    long long counter;  // far past what a double holds exactly
    int dx;
};

// Written, never read: -O2 keeps no place for it, the debug information
// still declares it.
int g_lastShot;

TrialState& StateOf(Boss* boss) { return *reinterpret_cast<TrialState*>(boss); }

// Read at run time, so the compiler cannot see that they lead nowhere.
#if defined(TRIAL_CRASH_AT)
int* volatile g_nowhere = nullptr;
#elif defined(TRIAL_HANG_AT)
volatile bool g_forever = true;
#endif

void Fail(int frame) {
#if defined(TRIAL_CRASH_AT)
    if (frame == TRIAL_CRASH_AT) *g_nowhere = frame;
#elif defined(TRIAL_EXIT_AT)
    if (frame == TRIAL_EXIT_AT) std::exit(3);
#elif defined(TRIAL_HANG_AT)
    while (frame == TRIAL_HANG_AT && g_forever) {
    }
#else
    (void)frame;
#endif
}

void Fire(TrialState& s, const Player* player) {
    for (int i = 0; i < kShotCount; ++i) {
        Shot& shot = s.shots[i];
        if (shot.active != 0) continue;
        shot.x = s.boss.x + s.boss.width / 2 - shot.width / 2;
        shot.y = s.boss.y + s.boss.height;
        shot.param = player != nullptr ? (player->x - s.boss.x) / 90 : 0;
        shot.param2 = 2500 + 500 * s.phase;
        shot.active = 1;
        g_lastShot = i;
        return;
    }
}

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    TrialState* s = new (std::nothrow) TrialState{};
    if (s == nullptr) return nullptr;
    s->boss = Boss{192000, 40000, 64000, 64000, 40000, 40000, 1, bossGraphic, 0, s->shots, kShotCount};
    for (Shot& shot : s->shots) shot = Shot{0, 0, 16000, 16000, 6000, 6000, 0, bossShotGraphic, 0, 0};
    s->counter = 9007199254740993LL;
    s->dx = 1500;
    return &s->boss;
}

char* DLL_GetGraphicPath(void) { return const_cast<char*>("Image/quorvane_boss.png"); }
char* DLL_GetShotGraphicPath(void) { return const_cast<char*>("Image/quorvane_shot.png"); }

void DLL_Update(Boss* boss, Player* player) {
    TrialState& s = StateOf(boss);
    ++s.frame;
    ++s.counter;
    Fail(s.frame);
    const int phase = s.frame / kPhaseFrames % 4;
    if (phase != s.phase) {
        s.phase = phase;
        s.phaseStart[phase] = s.frame;
    }
    boss->x += s.dx;
    if (boss->x < kPlayfieldLeft + 16000 || boss->x + boss->width > kPlayfieldRight - 16000) s.dx = -s.dx;
    boss->param = s.phase;
    if (s.frame % (20 - 4 * s.phase) == 0) Fire(s, player);
}

void DLL_UpdateShot(Boss* boss, Player*) {
    for (Shot& shot : StateOf(boss).shots) {
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
        if (shot.y > kPlayfieldBottom || shot.x + shot.width < kPlayfieldLeft || shot.x > kPlayfieldRight) {
            shot.active = 0;
        }
    }
}

void DLL_Destroy(Boss* boss) { delete &StateOf(boss); }
