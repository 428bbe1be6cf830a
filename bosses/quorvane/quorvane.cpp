// Quorvane, the sample boss: the six operations the bench binds. Each one
// only finds the boss's state behind the Boss* and hands it to the part that
// does the work.
#include <new>

#include "boss_hits.h"
#include "boss_motion.h"
#include "boss_plugin.h"
#include "boss_state.h"
#include "patterns.h"
#include "shot_pool.h"

using quorvane::State;
using quorvane::StateOf;

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    // The state, the boss and its whole shot pool are one block, made here
    // once; frames only ever reuse it.
    State* state = new (std::nothrow) State{};
    if (state == nullptr) return nullptr;
    quorvane::SetUpState(*state, bossGraphic, bossShotGraphic);
    return &state->boss;
}

// The bench reads a backslash as '/', so the paths stay as a Windows author
// would write them.
char* DLL_GetGraphicPath(void) { return const_cast<char*>("Image\\quorvane_boss.png"); }
char* DLL_GetShotGraphicPath(void) { return const_cast<char*>("Image\\quorvane_shot.png"); }

void DLL_Update(Boss* boss, Player* player) {
    if (boss == nullptr) return;
    State& state = StateOf(boss);

    // Move first, so hits are judged where the bench will draw the boss.
    // The entry fires nothing, and neither does the frame that ends it.
    const bool flying = state.phase != quorvane::Phase::Entering;
    if (flying) {
        quorvane::StepPath(state);
    } else if (quorvane::StepEntry(state)) {
        state.phase = quorvane::Phase::AimedVolleys;
        state.phaseFrame = 0;
    }

    quorvane::TakeHits(state, player);
    if (state.health <= 0) {
        quorvane::RestartState(state);
        return;
    }
    if (flying) quorvane::StepPhase(state, player);
    boss->param = state.health;
}

void DLL_UpdateShot(Boss* boss, Player*) {
    if (boss == nullptr) return;
    quorvane::MoveShots(StateOf(boss));
}

void DLL_Destroy(Boss* boss) {
    if (boss == nullptr) return;
    delete &StateOf(boss);
}
