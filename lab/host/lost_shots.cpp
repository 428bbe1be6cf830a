#include "lab/host/lost_shots.h"

#include "kit/kit.h"
#include "sim/entity.h"
#include "sim/simulation.h"

void AddLostShotsFrame(LostShots* lost, const Simulation* simulation) {
    const Boss* boss = SimulationBoss(simulation);
    if (boss == nullptr || boss->shots == nullptr || boss->shotCount <= 0) return;
    auto& streaks = lost->streaks;
    if (streaks.size() < static_cast<std::size_t>(boss->shotCount)) {
        streaks.resize(static_cast<std::size_t>(boss->shotCount), 0);
    }
    constexpr int kScreenRight = kKitScreenWidth * 1000;
    constexpr int kScreenBottom = kKitScreenHeight * 1000;
    for (int i = 0; i < boss->shotCount; ++i) {
        const Shot* shot = &boss->shots[i];
        const bool far = shot->active != 0 &&
                         IsFullyOutside(shot, -kFarOutsideMargin, -kFarOutsideMargin,
                                        kScreenRight + kFarOutsideMargin,
                                        kScreenBottom + kFarOutsideMargin) != 0;
        int& streak = streaks[static_cast<std::size_t>(i)];
        streak = far ? streak + 1 : 0;
        if (streak > lost->longest) {
            lost->longest = streak;
            lost->longestShot = i;
        }
    }
}
