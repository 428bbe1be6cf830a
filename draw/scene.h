// Scene drawing: the frame image, the scrolling background, the sprites.
#pragma once

#include "plugin/boss_plugin.h"
#include "sim/simulation.h"

constexpr int kBackgroundStartY1 = 16;
constexpr int kBackgroundStartY2 = -432;

// Six loads in slot order; the plug-in is asked for each of its two paths
// right before that path is loaded.
void LoadGraphics(GraphicTable* table);

void DrawFrame(const Simulation* simulation);
void DrawBackground(const Simulation* simulation);
void DrawSprite(const Shot* entity);
void DrawSprite(const Player* entity);
void DrawSprite(const Boss* entity);
void DrawShots(const Player* character);
void DrawShots(const Boss* character);

struct BackgroundScroll {
    int y1;
    int y2;
};
BackgroundScroll CurrentBackgroundScroll();
void ResetBackgroundScroll();

// The scroll after `frames` drawn frames from the start. A program that
// skips drawing some frames (the lab's rewinds and fast motion) puts the
// scroll there before it draws, so each frame looks as it does when every
// frame is drawn.
BackgroundScroll BackgroundScrollAfter(int frames);
void SetBackgroundScroll(BackgroundScroll scroll);
