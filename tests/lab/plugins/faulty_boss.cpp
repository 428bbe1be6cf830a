// A boss that fails in one way, chosen when it is built, for the lab's
// tests of what happens when a plug-in fails:
//   FAULT_SEGV        writes through a bad pointer in DLL_Update
//   FAULT_ABORT       calls abort() in DLL_Update
//   FAULT_EXIT        calls exit(3) in DLL_Update
//   FAULT_THROW       throws std::runtime_error out of DLL_Update
//   FAULT_LOOP        never returns from DLL_Update
//   FAULT_STATIC      faults in a static constructor, while being loaded
//   FAULT_HUGE        asks for an impossible amount of memory in DLL_Create
//   FAULT_SLOW        takes 40 ms in DLL_Update (a slow frame, not a fault;
//                     far above what a busy machine adds to a frame)
//   FAULT_SHOTCOUNT   claims a billion shots in an array of eight: the
//                     frame's own walk over them runs off the array
// The per-frame faults happen after frame FAULT_AT, in the DLL_Update that
// makes frame FAULT_AT + 1. Without any fault it
// is a plain boss that sways and counts its frames in param: the "fixed
// build" of a reload test. Built with -g, so a backtrace names the lines
// marked "fault:" below.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "plugin/boss_plugin.h"

namespace {

int g_frames = 0;  // DLL_Update calls since the library was loaded

struct State {
    Boss boss;
    Shot shots[8];
};

// Read at run time, so the compiler cannot see that they lead nowhere.
volatile std::uintptr_t g_nowhere = 16;
volatile bool g_forever = true;

__attribute__((noinline)) void DoFault() {
#if defined(FAULT_SEGV)
    *reinterpret_cast<volatile int*>(g_nowhere) = 1;  // fault: segv
#elif defined(FAULT_ABORT)
    std::abort();  // fault: abort
#elif defined(FAULT_EXIT)
    std::exit(3);  // fault: exit
#elif defined(FAULT_THROW)
    throw std::runtime_error("the boss gave up");  // fault: throw
#elif defined(FAULT_LOOP)
    while (g_forever) {  // fault: loop
    }
#elif defined(FAULT_SLOW)
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    while (std::chrono::steady_clock::now() < until) {
    }
#endif
}

#if defined(FAULT_STATIC)
struct CrashesWhenLoaded {
    CrashesWhenLoaded() { *reinterpret_cast<volatile int*>(g_nowhere) = 2; }  // fault: static
};
CrashesWhenLoaded g_crashesWhenLoaded;
#endif

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
#if defined(FAULT_HUGE)
    // More than any machine has: new throws, and nothing catches it.
    volatile std::size_t huge = std::size_t{1} << 50;
    char* block = new char[huge];  // fault: huge
    block[0] = 1;
#endif
    auto* s = static_cast<State*>(std::calloc(1, sizeof(State)));
    s->boss.x = 180000;
    s->boss.y = 40000;
    s->boss.width = s->boss.height = 64000;
    s->boss.hitWidth = s->boss.hitHeight = 40000;
    s->boss.active = 1;
    s->boss.graphic = bossGraphic;
    s->boss.shots = s->shots;
    s->boss.shotCount = 8;
    for (Shot& shot : s->shots) {
        shot.width = shot.height = 16000;
        shot.hitWidth = shot.hitHeight = 6000;
        shot.graphic = bossShotGraphic;
    }
    return &s->boss;
}

char* DLL_GetGraphicPath() { return const_cast<char*>("Image/quorvane_boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("Image/quorvane_shot.png"); }

void DLL_Update(Boss* boss, Player*) {
    const int frame = g_frames++;
#if defined(FAULT_SHOTCOUNT)
    if (frame == FAULT_AT) boss->shotCount = 1000000000;
#endif
#if defined(FAULT_AT)
    if (frame == FAULT_AT) DoFault();
#else
    if (frame < 0) DoFault();
#endif
    boss->param = g_frames;
    const int step = frame % 200;
    boss->x = 180000 + (step < 100 ? step : 200 - step) * 1000;
}

void DLL_UpdateShot(Boss*, Player*) {}

void DLL_Destroy(Boss* boss) { std::free(boss); }
