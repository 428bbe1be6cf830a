#include "lab/window/hitbox_layer.h"

#include <algorithm>

#include "sim/entity.h"
#include "sim/hits.h"

namespace {

template <EntityRecord E>
LayerBox BoxOf(const E* entity, HitBoxKind kind, int index, bool overlapping) {
    const HitBox box = GetHitBox(entity);
    return LayerBox{MilliToPixel(box.left), MilliToPixel(box.top), MilliToPixel(box.right),
                    MilliToPixel(box.bottom), kind, overlapping, index};
}

void Add(HitBoxLayer* layer, const LayerBox& box) {
    if (layer->boxes.size() < layer->boxes.capacity()) {
        layer->boxes.push_back(box);
    } else {
        ++layer->dropped;
    }
}

// The same pairs the bench's hit test counts: each player shot against the
// boss, each boss shot against the player, shots in play only (the target's
// own `active` is not looked at, as in the bench). A null array with a
// positive count is read as no shots, as the bench reads it.
template <CharacterRecord Shooter, CharacterRecord Target>
bool AddShots(HitBoxLayer* layer, const Shooter* shooter, const Target* target, HitBoxKind kind) {
    bool targetHit = false;
    if (shooter->shots == nullptr) return false;
    for (int i = 0; i < shooter->shotCount; ++i) {
        const Shot* shot = &shooter->shots[i];
        if (shot->active == 0) continue;
        const bool hit = IsHit(shot, target) != 0;
        targetHit = targetHit || hit;
        Add(layer, BoxOf(shot, kind, i, hit));
    }
    return targetHit;
}

}  // namespace

void PrepareHitBoxLayer(HitBoxLayer* layer, const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    const std::size_t needed = 2 + static_cast<std::size_t>(std::max(player->shotCount, 0)) +
                               static_cast<std::size_t>(boss ? std::max(boss->shotCount, 0) : 0);
    layer->boxes.clear();
    layer->boxes.reserve(needed);
    layer->dropped = 0;
}

void CollectHitBoxes(HitBoxLayer* layer, const Simulation* simulation) {
    layer->boxes.clear();
    layer->dropped = 0;
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    // The characters go first so their overlap flags can be set once the
    // shots have been tested against them.
    Add(layer, BoxOf(player, HitBoxKind::Player, -1, false));
    Add(layer, BoxOf(boss, HitBoxKind::Boss, -1, false));
    const bool bossHit = AddShots(layer, player, boss, HitBoxKind::PlayerShot);
    const bool playerHit = AddShots(layer, boss, player, HitBoxKind::BossShot);
    layer->boxes[0].overlapping = playerHit;
    layer->boxes[1].overlapping = bossHit;
    // A character out of play has no outline in the bench either.
    if (boss->active == 0) layer->boxes.erase(layer->boxes.begin() + 1);
    if (player->active == 0) layer->boxes.erase(layer->boxes.begin());
}
