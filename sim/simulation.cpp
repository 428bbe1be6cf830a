#include "sim/simulation.h"

#include <cstdlib>

#include "sim/character.h"
#include "sim/hits.h"
#include "sim/null_shots.h"
#include "sim/player_move.h"
#include "sim/player_shots.h"

namespace {
constexpr int kPlayerSize = 32000;
constexpr int kPlayerHitSize = 8000;
constexpr int kShotSize = 8000;
constexpr int kShotHitSize = 6000;
constexpr int kPlayerShotPool = 100;
constexpr int kPlayerStartX = 320000;
constexpr int kPlayerStartY = 240000;

template <class T> T* AllocateZeroed() {
    T* record = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (!record) std::abort();  // start-up cannot go on without its records
    return record;
}
}  // namespace

GraphicTable* CreateGraphicTable() { return AllocateZeroed<GraphicTable>(); }
void DestroyGraphicTable(GraphicTable* table) { std::free(table); }

Simulation* CreateSimulation() {
    Simulation* simulation = AllocateZeroed<Simulation>();
    simulation->graphics = CreateGraphicTable();
    GraphicTable* table = simulation->graphics;
    simulation->player =
        CreateCharacter(kPlayerSize, kPlayerSize, kPlayerHitSize, kPlayerHitSize, &table->player,
                        kShotSize, kShotSize, kShotHitSize, kShotHitSize, &table->shot,
                        kPlayerShotPool);
    // The plug-in keeps the slot addresses: the images load later, and every
    // drawing reads the handle through them.
    simulation->boss = DLL_Create(&table->boss, &table->bossShot);
    return simulation;
}

void PutPlayerInPlay(Simulation* simulation) {
    simulation->player->x = kPlayerStartX;
    simulation->player->y = kPlayerStartY;
    simulation->player->active = 1;
}

void AdvanceFrame(Simulation* simulation) {
    // Every change to the records happens in the first four steps; hit
    // testing and drawing only read them, so they all see this frame.
    MovePlayer(SimulationPlayer(simulation));
    UpdatePlayerShots(SimulationPlayer(simulation));
    DLL_Update(SimulationBoss(simulation), SimulationPlayer(simulation));
    DLL_UpdateShot(SimulationBoss(simulation), SimulationPlayer(simulation));
    TestHits(simulation);
}

void DestroySimulation(Simulation* simulation) {
    DestroyCharacter(simulation->player);
    if (simulation->boss) DLL_Destroy(simulation->boss);
    DestroyGraphicTable(simulation->graphics);
    std::free(simulation);
}

void ResetSimulationState() {
    ResetFireCooldown();
    ResetHitTally();
    ResetNullShotsNote();
}
