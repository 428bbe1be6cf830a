// The root of everything in the playfield and the fixed frame step.
#pragma once

#include "plugin/boss_plugin.h"

// Six image-handle slots. Records point at a slot, never hold a handle, so a
// handle loaded after a record was made is the one drawn.
struct GraphicTable {
    int frame;
    int player;
    int shot;
    int boss;
    int bossShot;
    int background;
};

struct Simulation {
    GraphicTable* graphics;
    Player* player;
    Boss* boss;  // made and released by the plug-in
};

GraphicTable* CreateGraphicTable();
void DestroyGraphicTable(GraphicTable* table);

// Makes the table, the player and (through DLL_Create) the boss. Call after
// the kit has started. The boss is null when the plug-in made none; the
// caller must then not run frames.
Simulation* CreateSimulation();

// Puts the player in play at (320000, 240000). InitSimulation
// (draw/frame_step.h) does this after loading the six images.
void PutPlayerInPlay(Simulation* simulation);

// The record-changing half of a frame: player movement, player shots, the
// plug-in's two updates and the hit test. A program that skips drawing (a
// headless replay) runs only this; FrameStep (draw/frame_step.h) runs it,
// then draws.
void AdvanceFrame(Simulation* simulation);

// Releases the player, hands the boss back to the plug-in (when there is
// one), then the table and the root. Call after the kit has ended.
void DestroySimulation(Simulation* simulation);

inline GraphicTable* SimulationGraphics(const Simulation* s) { return s->graphics; }
inline Player* SimulationPlayer(const Simulation* s) { return s->player; }
inline Boss* SimulationBoss(const Simulation* s) { return s->boss; }

// The simulation's program-wide state (fire cooldown, hit tally, whether a
// null shot array was reported) back to its start values; ResetFrameState
// (draw/frame_step.h) puts the drawing's back too.
void ResetSimulationState();
