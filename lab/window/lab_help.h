// The Help tab's contents: the lab's keys and what they do, then a word on
// hot reload and replay. Dear ImGui only (no SDL), so a test can lay it out
// without a display.
#pragma once

// Draws into the current ImGui window, wrapping every text to its width:
// the keys in a column of at most 40% of it, what they do in the rest.
void DrawLabHelp();
