#include "lab/session/scene_mirror.h"

#include <algorithm>

void MirrorScene(SceneMirror* m, const HostScene& scene) {
    m->player = scene.player;
    m->boss = scene.boss;
    const auto playerShots = static_cast<std::size_t>(std::clamp(scene.playerShotsCopied, 0, kSceneMaxPlayerShots));
    if (m->playerShots.size() < playerShots) m->playerShots.resize(playerShots);
    std::copy_n(scene.playerShots, playerShots, m->playerShots.data());
    const auto bossShots = static_cast<std::size_t>(std::clamp(scene.bossShotsCopied, 0, kSceneMaxBossShots));
    if (m->bossShots.size() < bossShots) m->bossShots.resize(bossShots);
    std::copy_n(scene.bossShots, bossShots, m->bossShots.data());
    m->player.shots = playerShots > 0 ? m->playerShots.data() : nullptr;
    m->player.shotCount = static_cast<int>(playerShots);
    m->boss.shots = scene.bossShotsNull ? nullptr : (bossShots > 0 ? m->bossShots.data() : nullptr);
    m->boss.shotCount = scene.bossShotsNull ? scene.bossShotCount : static_cast<int>(bossShots);
    m->player.graphic = &m->graphics.player;
    m->boss.graphic = &m->graphics.boss;
    m->simulation = Simulation{&m->graphics, &m->player, &m->boss};
}
