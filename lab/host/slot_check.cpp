#include "lab/host/slot_check.h"

#include "sim/simulation.h"

std::string BossSlotProblem(const Simulation* simulation) {
    const Boss* boss = SimulationBoss(simulation);
    const GraphicTable* table = SimulationGraphics(simulation);
    if (boss->graphic != &table->boss) return "the boss's graphic is not the bossGraphic slot it was given";
    if (boss->shots == nullptr) return {};
    for (int i = 0; i < boss->shotCount; ++i) {
        if (boss->shots[i].graphic != &table->bossShot) {
            return "boss shot " + std::to_string(i) +
                   "'s graphic is not the bossShotGraphic slot it was given";
        }
    }
    return {};
}
