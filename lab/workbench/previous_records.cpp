#include "lab/workbench/previous_records.h"

#include <algorithm>
#include <cstring>

#include "sim/entity.h"

namespace {

template <EntityRecord E> unsigned EntityChanges(const E& a, const E& b) {
    unsigned changed = 0;
    if (a.x != b.x) changed |= kFieldX;
    if (a.y != b.y) changed |= kFieldY;
    if (a.width != b.width) changed |= kFieldWidth;
    if (a.height != b.height) changed |= kFieldHeight;
    if (a.hitWidth != b.hitWidth) changed |= kFieldHitWidth;
    if (a.hitHeight != b.hitHeight) changed |= kFieldHitHeight;
    if (a.active != b.active) changed |= kFieldActive;
    if (a.param != b.param) changed |= kFieldParam;
    return changed;
}

int UsableShotCount(const Shot* shots, int count) { return shots == nullptr ? 0 : std::max(count, 0); }

void CopyShots(std::vector<Shot>* into, const Shot* shots, int count) {
    const int n = std::min(UsableShotCount(shots, count), static_cast<int>(into->capacity()));
    into->resize(static_cast<std::size_t>(n));
    if (n > 0) std::memcpy(into->data(), shots, sizeof(Shot) * static_cast<std::size_t>(n));
}

}  // namespace

void PreparePreviousRecords(PreviousRecords* previous, const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    previous->playerShots.clear();
    previous->bossShots.clear();
    previous->playerShots.reserve(static_cast<std::size_t>(UsableShotCount(player->shots, player->shotCount)));
    previous->bossShots.reserve(static_cast<std::size_t>(UsableShotCount(boss->shots, boss->shotCount)));
    previous->valid = false;
}

void RememberRecords(PreviousRecords* previous, const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    previous->player = *player;
    previous->boss = *boss;
    CopyShots(&previous->playerShots, player->shots, player->shotCount);
    CopyShots(&previous->bossShots, boss->shots, boss->shotCount);
    previous->valid = true;
}

void ForgetRecords(PreviousRecords* previous) { previous->valid = false; }

unsigned ChangedPlayerFields(const PreviousRecords* previous, const Player* now) {
    if (!previous->valid) return 0;
    return EntityChanges(*now, previous->player) |
           (now->shotCount != previous->player.shotCount ? kFieldShotCount : 0u);
}

unsigned ChangedBossFields(const PreviousRecords* previous, const Boss* now) {
    if (!previous->valid) return 0;
    return EntityChanges(*now, previous->boss) |
           (now->shotCount != previous->boss.shotCount ? kFieldShotCount : 0u);
}

unsigned ChangedShotFields(const PreviousRecords* previous, int side, int index, const Shot* now) {
    if (!previous->valid) return 0;
    const std::vector<Shot>& before = side == 0 ? previous->playerShots : previous->bossShots;
    // A shot the remembered frame did not have counts as wholly new.
    if (index < 0 || index >= static_cast<int>(before.size())) return ~0u;
    const Shot& old = before[static_cast<std::size_t>(index)];
    return EntityChanges(*now, old) | (now->param2 != old.param2 ? kFieldParam2 : 0u);
}

int ListShots(const Shot* shots, int count, bool inPlayOnly, int* out) {
    int listed = 0;
    for (int i = 0; i < UsableShotCount(shots, count); ++i) {
        if (!inPlayOnly || shots[i].active != 0) out[listed++] = i;
    }
    return listed;
}
