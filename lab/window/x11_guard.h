// The X server's side of the lab's window: a window destroyed from outside
// (some window managers do it, as does `xdotool windowclose`) or a lost
// connection must not end the lab before its session is saved. Xlib's own
// handlers end the process on the first error; these replace them.
#pragma once

struct SDL_Window;

// Installs the handlers when the window is on X11. `windowLost` is set when
// a request fails because the window is gone; `connectionLost` runs when the
// connection to the server is (it must save what it can: the process ends
// after it returns).
void GuardX11Window(SDL_Window* window, volatile int* windowLost, void (*connectionLost)());
