#include "boss_state.h"

#include "boss_motion.h"

namespace quorvane {

void SetUpState(State& state, int* bossGraphic, int* shotGraphic) {
    Boss& boss = state.boss;
    boss.width = kBossSize;
    boss.height = kBossSize;
    boss.hitWidth = kBossHitSize;
    boss.hitHeight = kBossHitSize;
    boss.graphic = bossGraphic;
    boss.shots = state.shots;
    boss.shotCount = kShotCapacity;
    for (Shot& shot : state.shots) {
        shot.width = kShotSize;
        shot.height = kShotSize;
        shot.hitWidth = kShotHitSize;
        shot.hitHeight = kShotHitSize;
        shot.graphic = shotGraphic;
    }
    RestartState(state);
}

void RestartState(State& state) {
    state.health = kFullHealth;
    state.phase = Phase::Entering;
    state.phaseFrame = 0;
    state.pathAngle = 0;
    state.patternAngle = 0;
    state.rng = Xorshift32{kRngSeed};
    for (Shot& shot : state.shots) {
        shot.x = 0;
        shot.y = 0;
        shot.active = 0;
        shot.param = 0;
        shot.param2 = 0;
    }
    Boss& boss = state.boss;
    boss.active = 1;
    boss.param = state.health;
    PlaceAtEntry(state);
}

}  // namespace quorvane
