// A boss whose DLL_Update faults inside its own code, for the backtrace
// tests: built once to crash and once to hang, each with and without
// optimisation. The lines the tests expect in a backtrace carry a marker
// comment (FAULT-LINE, STORE-CALL, SWEEP-CALL, SPIN-LINE, ...) that the test
// finds in this file, so editing it does not silently move the expectations.
//   FAULT_BOSS_HANG    DLL_Update spins for ever instead of crashing
//   FAULT_BOSS_ABORT   DLL_Update calls abort(): the fault is inside libc
#include <cstdlib>

#include "plugin/boss_plugin.h"

namespace faulty {

// Volatile so no optimiser can see that it stays null: the store below has
// to be executed, and faults.
int* volatile g_target = nullptr;
volatile bool g_spinning = true;
volatile unsigned g_spins = 0;

// Always inlined, even at -O0, so every build has an inlined call on the
// stack at the fault.
__attribute__((always_inline)) inline void StoreAngle(int angle) {
    *g_target = angle;  // FAULT-LINE
}

__attribute__((noinline)) void Sweep(Boss* boss) {
    StoreAngle(boss->param * 3);  // STORE-CALL
    boss->x += 1;
}

__attribute__((noinline)) void Spin() {
    while (g_spinning) {  // SPIN-LINE
        g_spins = g_spins + 1;  // SPIN-LINE
    }
}

__attribute__((noinline)) void GiveUp() {
    std::abort();  // ABORT-CALL
}

}  // namespace faulty

Boss* DLL_Create(int* bossGraphic, int*) {
    auto* boss = static_cast<Boss*>(std::calloc(1, sizeof(Boss)));
    boss->graphic = bossGraphic;
    boss->active = 1;
    return boss;
}

char* DLL_GetGraphicPath() { return const_cast<char*>("Image/boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("Image/shot.png"); }

void DLL_Update(Boss* boss, Player*) {
#if defined(FAULT_BOSS_HANG)
    faulty::Spin();  // SPIN-CALL
#elif defined(FAULT_BOSS_ABORT)
    faulty::GiveUp();  // GIVEUP-CALL
#else
    faulty::Sweep(boss);  // SWEEP-CALL
#endif
    boss->param += 1;
}

void DLL_UpdateShot(Boss*, Player*) {}

void DLL_Destroy(Boss* boss) { std::free(boss); }
