#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "kit/display_os.h"

// Windows always has its desktop; SDL's own drivers apart from it are the
// ones that draw nowhere, chosen only through SDL_VIDEODRIVER.
bool KitOsStartVideo(char* why, std::size_t whySize) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::snprintf(why, whySize, "cannot open a display: %s", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!KitIsInvisibleVideoDriver(driver)) return true;
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    std::snprintf(why, whySize, "cannot open a display: SDL_VIDEODRIVER selects \"%s\"",
                  forced != nullptr ? forced : (driver != nullptr ? driver : "none"));
    return false;
}

// A GL driver comes with any graphics card's driver; without one Windows
// answers with its own software GL, which the renderer check then finds.
bool KitOsMayHaveGpu() { return true; }
