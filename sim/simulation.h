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

// Loads the six images and puts the player in play at (320000, 240000).
void InitSimulation(Simulation* simulation);

// One step of the simulation and the drawing of one frame, between the main
// loop's clear and present: AdvanceFrame, then DrawFrameScene.
void FrameStep(Simulation* simulation);

// The record-changing half of a frame: player movement, player shots, the
// plug-in's two updates and the hit test. A program that skips drawing (a
// headless replay) runs only this.
void AdvanceFrame(Simulation* simulation);

// The drawing half: frame, background, sprites, shots, the frame-rate meter
// and the overlay. Only reads the records.
void DrawFrameScene(Simulation* simulation);

// Releases the player, hands the boss back to the plug-in (when there is
// one), then the table and the root. Call after the kit has ended.
void DestroySimulation(Simulation* simulation);

inline GraphicTable* SimulationGraphics(const Simulation* s) { return s->graphics; }
inline Player* SimulationPlayer(const Simulation* s) { return s->player; }
inline Boss* SimulationBoss(const Simulation* s) { return s->boss; }

// Program-wide frame state (fire cooldown, background scroll, frame-rate
// meter, hit tally, whether a null shot array was reported) lives for the
// whole run. Tests that run many simulations in one process put it back to
// its start values with this.
void ResetFrameState();
