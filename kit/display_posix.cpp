#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/display_os.h"

namespace {

bool IsEmpty(const char* value) { return value == nullptr || value[0] == '\0'; }

}  // namespace

bool KitOsStartVideo(char* why, std::size_t whySize) {
    // With no display named at all, say so before SDL probes its drivers:
    // the probe prints its own complaints on stderr, and the user should see
    // one clear line.
    if (IsEmpty(std::getenv("SDL_VIDEODRIVER")) && IsEmpty(std::getenv("DISPLAY")) &&
        IsEmpty(std::getenv("WAYLAND_DISPLAY"))) {
        std::snprintf(why, whySize, "cannot open a display: DISPLAY is not set");
        return false;
    }
    // Use the display the environment names. Left to itself SDL also probes
    // Wayland, whose library prints its own complaint on stderr when there is
    // no Wayland session; the user should see one line, ours.
    const char* display = std::getenv("DISPLAY");
    const bool x11Only = IsEmpty(std::getenv("SDL_VIDEODRIVER")) && !IsEmpty(display) &&
                         IsEmpty(std::getenv("WAYLAND_DISPLAY"));
    if (x11Only) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    } else {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (x11Only) {
            std::snprintf(why, whySize, "cannot open a display: cannot connect to DISPLAY \"%s\"", display);
        } else {
            std::snprintf(why, whySize, "cannot open a display: %s", SDL_GetError());
        }
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!KitIsInvisibleVideoDriver(driver)) return true;
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    if (!IsEmpty(forced)) {
        std::snprintf(why, whySize, "cannot open a display: SDL_VIDEODRIVER selects \"%s\"", forced);
    } else if (IsEmpty(display) && IsEmpty(std::getenv("WAYLAND_DISPLAY"))) {
        std::snprintf(why, whySize, "cannot open a display: DISPLAY is not set");
    } else if (!IsEmpty(display)) {
        std::snprintf(why, whySize, "cannot open a display: cannot connect to DISPLAY \"%s\"", display);
    } else {
        std::snprintf(why, whySize, "cannot open a display: only the \"%s\" video driver is available",
                      driver != nullptr ? driver : "none");
    }
    return false;
}

// A kernel graphics device: a DRM node, or NVIDIA's own. Asking GL without
// one costs some 70 MB and half a second.
bool KitOsMayHaveGpu() {
    static const char* const kDevices[] = {"/dev/dri", "/dev/nvidiactl"};
    for (const char* device : kDevices) {
        if (access(device, F_OK) == 0) return true;
    }
    return false;
}
