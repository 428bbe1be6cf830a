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

void PrepareRecordWatch(RecordWatch* watch, const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    watch->playerShots.clear();
    watch->bossShots.clear();
    watch->playerShots.reserve(static_cast<std::size_t>(UsableShotCount(player->shots, player->shotCount)));
    watch->bossShots.reserve(static_cast<std::size_t>(UsableShotCount(boss->shots, boss->shotCount)));
    watch->valid = false;
}

void RememberRecords(RecordWatch* watch, const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    watch->player = *player;
    watch->boss = *boss;
    CopyShots(&watch->playerShots, player->shots, player->shotCount);
    CopyShots(&watch->bossShots, boss->shots, boss->shotCount);
    watch->valid = true;
}

void ForgetRecords(RecordWatch* watch) { watch->valid = false; }

unsigned ChangedPlayerFields(const RecordWatch* watch, const Player* now) {
    if (!watch->valid) return 0;
    return EntityChanges(*now, watch->player) |
           (now->shotCount != watch->player.shotCount ? kFieldShotCount : 0u);
}

unsigned ChangedBossFields(const RecordWatch* watch, const Boss* now) {
    if (!watch->valid) return 0;
    return EntityChanges(*now, watch->boss) |
           (now->shotCount != watch->boss.shotCount ? kFieldShotCount : 0u);
}

unsigned ChangedShotFields(const RecordWatch* watch, int side, int index, const Shot* now) {
    if (!watch->valid) return 0;
    const std::vector<Shot>& before = side == 0 ? watch->playerShots : watch->bossShots;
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
