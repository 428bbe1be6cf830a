// The records behind a scene a host drew, copied into the lab's own memory
// and pointed at each other as a Simulation: the lab reads a copy, never the
// shared scene a host may draw into next, and its code that reads records
// (the inspector, the hit-box layer) reads them as it reads any fight.
#pragma once

#include <vector>

#include "lab/wire/shared_memory.h"
#include "sim/simulation.h"

struct SceneMirror {
    GraphicTable graphics{};
    Player player{};
    Boss boss{};
    std::vector<Shot> playerShots;
    std::vector<Shot> bossShots;
    Simulation simulation{&graphics, &player, &boss};

    SceneMirror() = default;
    // The simulation points into the mirror itself.
    SceneMirror(const SceneMirror&) = delete;
    SceneMirror& operator=(const SceneMirror&) = delete;
};

// Copies the scene's records (the shots the scene holds; a boss whose array
// was null keeps a null array with its count, as the bench reads it). The
// image slots point into the mirror's own table: the lab compares them,
// never follows them.
void MirrorScene(SceneMirror* mirror, const HostScene& scene);
