// The window's keys and text, from SDL's events to Dear ImGui and to the
// lab's commands, with nothing pressed lost: Dear ImGui (1.86) reads a key
// as down or up at each frame, so a key pressed and let go between two
// frames (a quick Return, Ctrl+A, typing faster than the panels redraw)
// would never be seen. Events are fed in order and, where the next one
// would undo a press no frame has seen yet, wait for the next frame.
// Modifiers come from each event, not from SDL's state after all of them.
#pragma once

#include <SDL.h>

#include <vector>

#include "lab/workbench/lab_keys.h"

struct LabWindowState;

struct LabInput {
    std::vector<SDL_Event> waiting;
};

void QueueLabEvent(LabInput* input, const SDL_Event& event);

// Feeds the waiting events to Dear ImGui for the next frame and runs the
// lab's command of each key pressed while no text field has the keyboard.
// `others` takes what the platform back-end handles itself (the mouse, the
// window's focus), null where there is none (tests set the mouse
// themselves). Returns whether anything was fed; events left wait in
// `input` for the frame after.
bool FeedLabInput(LabWindowState* state, LabInput* input, bool (*others)(const SDL_Event*));

// The lab's command on a key, when it is one. None is a game key or a bare
// letter that stands for anything lost if pressed by mistake: restart is F5,
// undo Ctrl+Z.
bool LabCommandOfKey(const SDL_Keysym& key, LabCommand* command);
void RunLabCommand(LabWindowState* state, LabCommand command);
