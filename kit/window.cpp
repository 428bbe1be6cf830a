// The kit's lifetime and its window: start, the message pump, present, end.
#include <SDL.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/display_os.h"
#include "kit/frame_scale.h"
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {

constexpr const char* kWindowTitle = "DxLib";

bool g_headless = false;
bool g_inputDevices = true;
bool g_running = false;
int g_windowMode = 0;
char g_startError[256] = "";

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;

// A window, or full screen on a display whose only GL is a software
// rasteriser: the kit copies the frame into the window's own pixels, scaled
// where the window is larger. The map is static so a change of the window's
// size costs no allocation.
bool g_scaledSurface = false;
int g_surfaceWidth = -1;
int g_surfaceHeight = -1;
FrameScaleMap g_scaleMap;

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
    g_scaledSurface = false;
    g_surfaceWidth = g_surfaceHeight = -1;
}

SDL_Window* OpenWindow(Uint32 flags) {
    return SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kKitScreenWidth, kKitScreenHeight, flags);
}

bool NamesSoftwareRasteriser(const char* glRenderer) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "software", "swrast", "swiftshader",
                                            "gdi generic"};
    char lower[256];
    size_t n = 0;
    for (; glRenderer[n] != '\0' && n + 1 < sizeof lower; ++n) {
        lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(glRenderer[n])));
    }
    lower[n] = '\0';
    for (const char* name : kSoftware) {
        if (std::strstr(lower, name) != nullptr) return true;
    }
    return false;
}

// True when the renderer draws on the CPU: SDL's own software renderer, or a
// GL whose renderer string names a software rasteriser (Mesa's llvmpipe or
// softpipe, as under Xvfb or in a virtual machine without a GPU; Windows'
// own "GDI Generic" where no driver is installed).
bool RastersInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current right after it was made.
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
    return name != nullptr && NamesSoftwareRasteriser(name);
}

// The window's own pixels as the target of the kit's scaling: only when they
// have the frame's layout, 32 bits with red, green, blue in the low 24.
bool UseScaledSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0x00FF0000u ||
        surface->format->Gmask != 0x0000FF00u || surface->format->Bmask != 0x000000FFu) {
        return false;
    }
    g_scaledSurface = true;
    g_surfaceWidth = g_surfaceHeight = -1;  // blacked and mapped at the first present
    return true;
}

bool OpenDisplay() {
    const bool fullScreen = g_windowMode == 0;
    // Blocky pixels when the frame is scaled up to a full-screen display.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A window surface is the window's own pixels, never a hidden GL texture:
    // on a machine without a GPU a GL context costs 150 ms at start, tens of
    // megabytes and most of a millisecond of CPU every pass.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // Full screen asks for GL from the start: a GL renderer on a window made
    // without it would have SDL destroy the window and make it again.
    const Uint32 fullScreenFlags = SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (fullScreen && KitOsMayHaveGpu()) g_window = OpenWindow(fullScreenFlags | SDL_WINDOW_OPENGL);
    if (g_window == nullptr && fullScreen) g_window = OpenWindow(fullScreenFlags);  // no GL at all
    // A display that cannot go full screen still gets the bench, in a window.
    if (g_window == nullptr) g_window = OpenWindow(0);
    if (g_window == nullptr) {
        SetStartError("cannot open the window: %s", SDL_GetError());
        return false;
    }

    // A window shows the frame 1:1, so there is nothing for a GPU to scale:
    // the frame is copied into the window's own pixels, one pass (SDL's
    // software renderer took three: into its texture, a clear, and the copy
    // to the window). Full screen keeps the accelerated renderer with
    // vertical sync where a real GPU answers; where the only one rasterises
    // on the CPU, the kit scales the frame itself.
    const bool glWindow = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_OPENGL) != 0;
    if (fullScreen && glWindow) {
        g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (g_renderer != nullptr && RastersInSoftware(g_renderer)) {
            SDL_DestroyRenderer(g_renderer);
            g_renderer = nullptr;
        }
    }
    if (g_renderer == nullptr && UseScaledSurface()) return true;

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

// The frame scaled into the window's pixels; only its rectangle goes to the
// display, the bars once per window size.
void PresentScaled() {
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);  // made anew after a resize
    if (surface == nullptr) return;
    const bool newSize = surface->w != g_surfaceWidth || surface->h != g_surfaceHeight;
    if (newSize) {
        g_surfaceWidth = surface->w;
        g_surfaceHeight = surface->h;
        MakeFrameScaleMap(&g_scaleMap, surface->w, surface->h);
        SDL_FillRect(surface, nullptr, 0);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    ScaleFrameNearest(&g_scaleMap, KitFrame(), surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const FrameFit& fit = g_scaleMap.fit;
    const SDL_Rect shown{fit.x, fit.y, fit.width, fit.height};
    if (newSize) {
        SDL_UpdateWindowSurface(g_window);
    } else {
        SDL_UpdateWindowSurfaceRects(g_window, &shown, 1);
    }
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

bool KitIsInvisibleVideoDriver(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool KitHeadless() { return g_headless; }

void KitUseHeadless(int headless) {
    if (!g_running) g_headless = headless != 0;
}

void KitUseInputDevices(int use) {
    if (!g_running) g_inputDevices = use != 0;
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

    // SDL turns SIGINT and SIGTERM into a quit event that only a window's
    // pump would see: a headless program keeps the signals' usual meaning,
    // so Ctrl+C and `timeout` still end it.
    if (g_headless) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The program has its own entry point, not SDL's.
    SDL_SetMainReady();
    const bool withInput = !g_headless || g_inputDevices;
    const bool started = (g_headless || (KitOsStartVideo(g_startError, sizeof g_startError) && OpenDisplay())) &&
                         (!withInput || KitInputStart() == 0);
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

void KitTestCloseWindow() {
    if (g_headless) g_closed = true;
}

void KitSelectBackBuffer() {}

int KitPumpMessages() {
    if (!g_running) return -1;
    if (g_headless) return g_closed ? -1 : 0;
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
    if (g_headless) return;
    if (g_scaledSurface) {
        PresentScaled();
        return;
    }
    if (g_renderer == nullptr) return;
    SDL_UpdateTexture(g_texture, nullptr, KitFrame(), kKitScreenWidth * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
}
