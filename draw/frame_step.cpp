#include "draw/frame_step.h"

#include "draw/overlay.h"
#include "draw/scene.h"

void InitSimulation(Simulation* simulation) {
    LoadGraphics(SimulationGraphics(simulation));
    PutPlayerInPlay(simulation);
}

void DrawFrameScene(Simulation* simulation) {
    // Back to front, so each drawing covers the ones before it.
    DrawFrame(simulation);
    DrawBackground(simulation);
    DrawSprite(SimulationPlayer(simulation));
    DrawSprite(SimulationBoss(simulation));
    DrawShots(SimulationPlayer(simulation));
    DrawShots(SimulationBoss(simulation));
    UpdateFpsMeter();
    DrawOverlay(simulation);
}

void FrameStep(Simulation* simulation) {
    AdvanceFrame(simulation);
    DrawFrameScene(simulation);
}

void ResetFrameState() {
    ResetSimulationState();
    ResetBackgroundScroll();
    ResetFpsMeter();
}
