#include "lab/window/x11_guard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace {

volatile int* g_windowLost = nullptr;
void (*g_connectionLost)() = nullptr;

int OnXError(Display*, XErrorEvent* error) {
    if (g_windowLost != nullptr &&
        (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)) {
        *g_windowLost = 1;
    }
    return 0;
}

int OnXConnectionLost(Display*) {
    if (g_connectionLost != nullptr) g_connectionLost();
    _exit(1);
}

}  // namespace

void GuardX11Window(SDL_Window* window, volatile int* windowLost, void (*connectionLost)()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    g_windowLost = windowLost;
    g_connectionLost = connectionLost;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
}
