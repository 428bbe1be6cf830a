#include "lab/workbench/hitbox_layer.h"

#include <algorithm>

#include "kit/kit.h"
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
    Add(layer, BoxOf(player, HitBoxKind::kPlayer, -1, false));
    Add(layer, BoxOf(boss, HitBoxKind::kBoss, -1, false));
    const bool bossHit = AddShots(layer, player, boss, HitBoxKind::kPlayerShot);
    const bool playerHit = AddShots(layer, boss, player, HitBoxKind::kBossShot);
    layer->boxes[0].overlapping = playerHit;
    layer->boxes[1].overlapping = bossHit;
    // A character out of play has no outline in the bench either.
    if (boss->active == 0) layer->boxes.erase(layer->boxes.begin() + 1);
    if (player->active == 0) layer->boxes.erase(layer->boxes.begin());
}

std::uint32_t LayerBoxColour(const LayerBox& box) {
    if (box.overlapping) return 0xFF0000u;
    switch (box.kind) {
        case HitBoxKind::kPlayer: return 0x00C8FFu;
        case HitBoxKind::kPlayerShot: return 0x28DC28u;
        case HitBoxKind::kBoss: return 0xFF8C00u;
        case HitBoxKind::kBossShot: return 0xE600E6u;
    }
    return 0xFFFFFFu;
}

namespace {

// The edge pixels of (left, top) to (right, bottom), right and bottom
// exclusive; a box of no width or height is still one pixel, as SDL draws it.
void OutlineInto(std::uint32_t* pixels, const LayerBox& box, std::uint32_t colour) {
    const int right = std::max(box.right, box.left + 1) - 1;
    const int bottom = std::max(box.bottom, box.top + 1) - 1;
    const int x0 = std::max(box.left, 0), x1 = std::min(right, kKitScreenWidth - 1);
    const int y0 = std::max(box.top, 0), y1 = std::min(bottom, kKitScreenHeight - 1);
    if (x0 > x1 || y0 > y1) return;
    auto row = [&](int y) { std::fill(pixels + y * kKitScreenWidth + x0, pixels + y * kKitScreenWidth + x1 + 1, colour); };
    auto column = [&](int x) {
        for (int y = y0; y <= y1; ++y) pixels[y * kKitScreenWidth + x] = colour;
    };
    if (box.top == y0) row(y0);
    if (bottom == y1) row(y1);
    if (box.left == x0) column(x0);
    if (right == x1) column(x1);
}

}  // namespace

void DrawHitBoxes(const HitBoxLayer& layer, std::uint32_t* pixels) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const LayerBox& box : layer.boxes) {
            if (box.overlapping == (pass == 1)) OutlineInto(pixels, box, LayerBoxColour(box));
        }
    }
}
