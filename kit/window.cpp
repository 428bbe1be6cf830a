// The kit's lifetime and its window: start, the message pump, present, end.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {

constexpr const char* kWindowTitle = "DxLib";

bool g_headless = false;
bool g_running = false;
int g_windowMode = 0;
char g_startError[256] = "";

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;

// What the pump knows of the window. It starts active: a window manager may
// never tell a freshly mapped window it has focus.
bool g_closed = false;
bool g_focused = true;
bool g_minimised = false;

void SetStartError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetStartError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_startError, sizeof g_startError, format, args);
    va_end(args);
}

void DestroyWindow() {
    if (g_texture != nullptr) SDL_DestroyTexture(g_texture);
    if (g_renderer != nullptr) SDL_DestroyRenderer(g_renderer);
    if (g_window != nullptr) SDL_DestroyWindow(g_window);
    g_texture = nullptr;
    g_renderer = nullptr;
    g_window = nullptr;
}

bool IsEmpty(const char* value) { return value == nullptr || value[0] == '\0'; }

// SDL falls back to a driver that draws nowhere when there is no display;
// a bench nobody can see has not started.
bool StartVideo() {
    // With no display named at all, say so before SDL probes its drivers:
    // the probe prints its own complaints on stderr, and the user should see
    // one clear line.
    if (IsEmpty(std::getenv("SDL_VIDEODRIVER")) && IsEmpty(std::getenv("DISPLAY")) &&
        IsEmpty(std::getenv("WAYLAND_DISPLAY"))) {
        SetStartError("cannot open a display: DISPLAY is not set");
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
            SetStartError("cannot open a display: cannot connect to DISPLAY \"%s\"", display);
        } else {
            SetStartError("cannot open a display: %s", SDL_GetError());
        }
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0) {
        const char* forced = std::getenv("SDL_VIDEODRIVER");
        if (!IsEmpty(forced)) {
            SetStartError("cannot open a display: SDL_VIDEODRIVER selects \"%s\"", forced);
        } else if (IsEmpty(display) && IsEmpty(std::getenv("WAYLAND_DISPLAY"))) {
            SetStartError("cannot open a display: DISPLAY is not set");
        } else if (!IsEmpty(display)) {
            SetStartError("cannot open a display: cannot connect to DISPLAY \"%s\"", display);
        } else {
            SetStartError("cannot open a display: only the \"%s\" video driver is available",
                          driver != nullptr ? driver : "none");
        }
        return false;
    }
    return true;
}

SDL_Window* OpenWindow(bool fullScreen) {
    const Uint32 flags = fullScreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u;
    return SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kKitScreenWidth, kKitScreenHeight, flags);
}

bool OpenDisplay() {
    const bool fullScreen = g_windowMode == 0;
    // Blocky pixels when the frame is scaled up to a full-screen display.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A window shows the frame 1:1, so there is nothing for a GPU to scale:
    // the plain window surface starts in a few milliseconds and presents
    // with a copy, where a GL context on a machine without a GPU costs
    // 150 ms at start and most of a millisecond of CPU every pass.
    if (fullScreen) {
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    } else {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    g_window = OpenWindow(fullScreen);
    // A display that cannot go full screen still gets the bench, in a window.
    if (g_window == nullptr && fullScreen) g_window = OpenWindow(false);
    if (g_window == nullptr) {
        SetStartError("cannot open the window: %s", SDL_GetError());
        return false;
    }

    if (fullScreen) {
        g_renderer =
            SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (g_renderer == nullptr) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
    if (g_renderer == nullptr) {
        SetStartError("cannot draw into the window: %s", SDL_GetError());
        return false;
    }
    // The frame keeps its 4:3 shape on any display; the rest is black bars.
    if (SDL_RenderSetLogicalSize(g_renderer, kKitScreenWidth, kKitScreenHeight) != 0) {
        SetStartError("cannot scale the frame: %s", SDL_GetError());
        return false;
    }
    // Made once: presenting only uploads into it.
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  kKitScreenWidth, kKitScreenHeight);
    if (g_texture == nullptr) {
        SetStartError("cannot make the frame's texture: %s", SDL_GetError());
        return false;
    }
    return true;
}

void HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        g_closed = true;
        return;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: g_closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: g_focused = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: g_focused = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: g_minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: g_minimised = false; break;
        default: break;
    }
}

}  // namespace

bool KitHeadless() { return g_headless; }

void KitUseHeadless(int headless) {
    if (!g_running) g_headless = headless != 0;
}

void KitSelectWindowMode(int windowMode) {
    if (!g_running) g_windowMode = windowMode;
}

int KitStart() {
    if (g_running) return 0;
    g_startError[0] = '\0';
    g_closed = false;
    g_focused = true;
    g_minimised = false;

    const bool started = (g_headless || (StartVideo() && OpenDisplay())) &&
                         KitInputStart() == 0;
    if (!started) {
        if (g_startError[0] == '\0') SetStartError("cannot start the joypad input: %s", SDL_GetError());
        KitInputEnd();
        DestroyWindow();
        SDL_Quit();
        return -1;
    }
    g_running = true;
    return 0;
}

const char* KitStartError() { return g_startError; }

void KitEnd() {
    KitInputEnd();
    KitReleaseImages();
    KitReleaseFonts();
    DestroyWindow();
    SDL_Quit();
    g_running = false;
}

int KitIsRunning() { return g_running ? 1 : 0; }

void KitSelectBackBuffer() {}

int KitPumpMessages() {
    if (!g_running) return -1;
    if (g_headless) return 0;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) HandleEvent(event);
        if (g_closed) {
            // A closed window goes at once, not at KitEnd; the kit's other
            // parts run on until then.
            DestroyWindow();
            return -1;
        }
        // The bench does not run in the background: an inactive window holds
        // the thread here, frozen, until it comes back or is closed.
        if (g_focused && !g_minimised) return 0;
        SDL_Delay(1);
    }
}

void KitPresent() {
    if (g_headless || g_renderer == nullptr) return;
    SDL_UpdateTexture(g_texture, nullptr, KitFrame(), kKitScreenWidth * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
}
