#include "lab/window/lab_window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "lab/window/frame_view.h"
#include "lab/window/lab_panels.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/screenshot.h"
#include "lab/window/window_input.h"
#include "lab/window/x11_guard.h"
#include "lab/workbench/lab_clips.h"
#include "lab/workbench/lab_keys.h"
#include "lab/workbench/timeline.h"

namespace {

// Big (graph rings, text fields): kept off the stack, and reachable from the
// handlers below, which must save the session on the way out.
LabWindowState g_state;

// The ways out that come from outside the loop: a signal, and the X
// server's window or connection going away.
volatile sig_atomic_t g_stopSignal = 0;
volatile int g_windowLost = 0;

void OnStopSignal(int signal) { g_stopSignal = signal; }

// The connection to the X server is gone: the process ends after this, so
// the session is saved here.
void OnDisplayLost() {
    std::string written;
    std::string error;
    if (g_state.lab.session != nullptr && g_state.lab.unsaved && AutosaveLab(&g_state.lab, &written, &error)) {
        std::fprintf(stderr, "veldrake-lab: the connection to the display was lost; the session was autosaved to %s\n",
                     written.c_str());
    } else {
        std::fprintf(stderr, "veldrake-lab: the connection to the display was lost\n");
    }
}

// Whatever else ends the process through exit() (a library's fatal path)
// still leaves the session on disk.
void AutosaveAtExit() {
    if (g_state.lab.session == nullptr || !g_state.lab.unsaved) return;
    std::string written;
    std::string error;
    if (AutosaveLab(&g_state.lab, &written, &error)) {
        std::fprintf(stderr, "veldrake-lab: unsaved session written to %s\n", written.c_str());
    }
}

void InstallWindowSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

constexpr int kPassPeriodMs = 17;
// Below this many milliseconds left, a sleep could overshoot the end of the
// pass, so the rest of the wait watches the clock (as the bench does).
constexpr int kSpinMarginMs = 2;
// The boss file is looked at about six times a second.
constexpr int kWatchEveryPasses = 10;

// The frame at 1:1 with the panels beside and under it fits a 1024 by 768
// screen.
constexpr int kWindowWidth = 640 + kDefaultSidePanelWidth;
constexpr int kWindowHeight = 480 + kTimelineHeight;

struct GameKey {
    SDL_Scancode scancode;
    std::uint8_t padBit;
};

// The bench's keys, so a fight steers the same in both programs.
constexpr GameKey kGameKeys[] = {
    {SDL_SCANCODE_DOWN, 0x01},  {SDL_SCANCODE_KP_2, 0x01}, {SDL_SCANCODE_LEFT, 0x02},
    {SDL_SCANCODE_KP_4, 0x02},  {SDL_SCANCODE_RIGHT, 0x04}, {SDL_SCANCODE_KP_6, 0x04},
    {SDL_SCANCODE_UP, 0x08},    {SDL_SCANCODE_KP_8, 0x08},  {SDL_SCANCODE_Z, 0x10},
    {SDL_SCANCODE_X, 0x20},
};

void WaitForPassEnd(int passStart) {
    for (;;) {
        const int remaining = kPassPeriodMs - KitClockElapsedMs(passStart, KitClockMs());
        if (remaining <= 0) return;
        if (remaining > kSpinMarginMs) KitSleepMs(remaining - kSpinMarginMs);
    }
}

double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The six pad bits: the game keys of the window's keyboard ORed with the
// first joypad, read through the kit as the bench reads it. Not while Ctrl
// or Alt is held: Ctrl+Z is the lab's, not a shot.
std::uint8_t ReadLivePad(bool keyboardFree) {
    int bits = 0;
    if (keyboardFree && (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        for (const GameKey& key : kGameKeys) {
            if (keys[key.scancode] != 0) bits |= key.padBit;
        }
    }
    KitFeedPad(-1);
    bits |= KitReadPad(kKitInputKeyboardAndPad1);
    return static_cast<std::uint8_t>(bits & 0x3F);
}

bool ProcessPlatformEvent(const SDL_Event* event) { return ImGui_ImplSDL2_ProcessEvent(event); }

// A click in the frame, where no panel lies, picks the shot under it.
void PickInFrame(LabWindowState* state, const FrameView& view, const SDL_Event& event) {
    if (event.type != SDL_MOUSEBUTTONDOWN || event.button.button != SDL_BUTTON_LEFT || ImGui::GetIO().WantCaptureMouse) {
        return;
    }
    int x = 0;
    int y = 0;
    if (!FrameViewPixelAt(&view, event.button.x, event.button.y, &x, &y)) return;
    if (PickLabShot(&state->lab, x, y)) state->tab = LabTab::kInspector;
}

// Returns false once the window has been closed. *input says whether the
// user did anything the panels should answer at once.
bool PumpEvents(LabWindowState* state, SDL_Window* window, const FrameView& view, LabInput* queue, bool* input) {
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) open = false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(window)) {
            open = false;
        }
        PickInFrame(state, view, event);
        QueueLabEvent(queue, event);
    }
    // What waits for the next frame keeps the panels redrawing until it is in.
    *input = FeedLabInput(state, queue, ProcessPlatformEvent) || !queue->waiting.empty();
    return open;
}

// The window's layout and the files opened or saved, kept for next time.
void KeepSettings(LabWindowState* state) {
    if (!state->settingsChanged || state->settingsPath.empty()) return;
    state->settingsChanged = false;
    std::string error;
    WriteWindowSettings(state->settingsPath, state->settings, &error);
}

void HandleRequests(LabWindowState* state) {
    LabController* lab = &state->lab;
    if (state->screenshotRequested) {
        state->screenshotRequested = false;
        const std::string path = ScreenshotPath(state->screenshotFolder, lab->bossPath, LabFrame(lab));
        std::string error;
        if (SaveFramePng(path, &error)) {
            SetLabNotice(lab, "screenshot written to " + path, false);
        } else {
            SetLabNotice(lab, error, true);
        }
    }
    TakeLabPanelRequests(state);
}

bool StartVideo(std::string* error) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0') &&
        (driver == nullptr || *driver == '\0')) {
        *error = "cannot open a display: DISPLAY is not set (for runs without a window: veldrake-lab run)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open a display: ") + SDL_GetError();
        return false;
    }
    // SDL falls back to a driver that shows nothing when the display named
    // cannot be reached; a window nobody can see has not opened.
    const char* chosen = SDL_GetCurrentVideoDriver();
    if (chosen == nullptr || std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0) {
        *error = std::string("cannot open a display: cannot connect to DISPLAY \"") +
                 (display != nullptr ? display : "") + "\"";
        return false;
    }
    return true;
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    FrameView view{};
    bool imgui = false;
    LabInput input;
};

bool OpenWindow(Window* w, const std::string& bossPath, std::string* error) {
    const std::string title = "veldrake-lab - " + FileName(bossPath);
    w->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kWindowWidth, kWindowHeight, SDL_WINDOW_RESIZABLE);
    if (w->window == nullptr) {
        *error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    // Smaller, the panels would cover the frame.
    SDL_SetWindowMinimumSize(w->window, kWindowWidth, kWindowHeight);
    // The software renderer, as the bench's window uses: on a machine
    // without a GPU a GL context costs more than it saves, and the frame is
    // only ever scaled by whole steps.
    // The window surface must be plain memory too: left to itself SDL backs
    // it with an OpenGL texture, which on Mesa's llvmpipe costs milliseconds
    // a present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer == nullptr) {
        *error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    if (!CreateFrameView(&w->view, w->renderer)) {
        *error = std::string("cannot make the frame's texture: ") + SDL_GetError();
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // The lab writes no layout file of its own; its panels have fixed places.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    // The panels never lie over anything: opaque backgrounds spare the
    // software renderer a blend of every pixel under them.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    // Anti-aliased lines and fills add fringe triangles that the software
    // renderer rasterises one by one; the panels read as well without.
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui_ImplSDL2_InitForSDLRenderer(w->window);
    ImGui_ImplSDLRenderer_Init(w->renderer);
    // Tab is the lab's fast-forward key; ImGui would also move the keyboard
    // into the next slider or text field with it, which then keeps every key.
    ImGui::GetIO().KeyMap[ImGuiKey_Tab] = -1;
    w->imgui = true;
    return true;
}

void CloseWindow(Window* w) {
    if (w->imgui) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    DestroyFrameView(&w->view);
    if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
    if (w->window != nullptr) SDL_DestroyWindow(w->window);
    *w = Window{};
}

// Draws the pass into the window. The panels are drawn by SDL's software
// renderer, which rasterises every glyph and line of ImGui on the CPU (about
// 1.5 ms for the inspector); they are redrawn every other pass, and at once
// whenever the user does something, while the frame is drawn every pass.
// The window's memory keeps the panels between their redraws.
void DrawPass(LabWindowState* state, Window* w, bool panels) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(w->window, &width, &height);
    if (panels) {
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        DrawLabPanels(state, width, height);
        ImGui::Render();
        SDL_SetRenderDrawColor(w->renderer, 24, 24, 28, 255);
        SDL_RenderClear(w->renderer);
    }
    // The frame goes on last, so no panel edge can ever lie over it: it is
    // shown pixel for pixel whether or not the panels were redrawn this pass
    // (and whatever size the window manager gave the window).
    if (panels) ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    PlaceFrameView(&w->view, 0, 0, width - SidePanelWidth(state, width), height - kTimelineHeight,
                   state->settings.fitFrame);
    DrawFrameView(&w->view, w->renderer, &state->lab);
    // SDL queues the drawing until the present; run it here so the lab's
    // own figure holds it and the present's holds only the showing.
    SDL_RenderFlush(w->renderer);
}

// The window's loop: pump, input, frames, panels, wait, present.
void RunLoop(LabWindowState* state, Window* w) {
    LabController* lab = &state->lab;
    int lastPassStart = KitClockMs();
    for (int pass = 0;; ++pass) {
        const int passStart = KitClockMs();
        PushGraph(&state->passMs, static_cast<float>(KitClockElapsedMs(lastPassStart, passStart)));
        lastPassStart = passStart;
        const double cpuStart = ThreadCpuMicroseconds();
        bool input = false;
        if (!PumpEvents(state, w->window, w->view, &w->input, &input) || g_stopSignal != 0 || g_windowLost != 0) return;
        const bool keyboardFree = !ImGui::GetIO().WantTextInput;
        SetFastForward(&lab->time, keyboardFree && SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_TAB] != 0);
        const std::uint8_t pad = ReadLivePad(keyboardFree);
        PollLabClipExport(lab);
        if (!LabBusy(lab)) HandleRequests(state);
        // Started while the session is idle, before this pass's frames.
        UpdateLabHeatLayer(lab, static_cast<double>(KitClockMs()) / 1000.0);
        if (pass % kWatchEveryPasses == 0) ReloadLabIfRebuilt(lab, kWatchEveryPasses * kPassPeriodMs);

        // The session's frames are the fight's cost, not the lab's: they are
        // left out of the lab's own figure.
        const double sessionStart = ThreadCpuMicroseconds();
        RunLabPass(lab, pad);
        StepLabDodge(lab, 6);
        const double sessionUs = ThreadCpuMicroseconds() - sessionStart;
        AutosaveLabIfDue(lab, static_cast<double>(KitClockMs()) / 1000.0);

        DrawPass(state, w, input || pass % 2 == 0);
        if (pass % 60 == 0) KeepSettings(state);
        PushGraph(&state->labCpuUs, static_cast<float>(ThreadCpuMicroseconds() - cpuStart - sessionUs));
        // The present ends the pass, after the wait: a pass that redraws the
        // panels costs a few ms more than one that does not, and presenting
        // as soon as the work is done would show frames 17 ms +- that apart.
        WaitForPassEnd(passStart);
        const double presentStart = ThreadCpuMicroseconds();
        SDL_RenderPresent(w->renderer);
        PushGraph(&state->presentCpuUs, static_cast<float>(ThreadCpuMicroseconds() - presentStart));
    }
}

}  // namespace

int RunLabWindow(const std::string& bossPath, double hangSeconds) {
    // Ctrl+C, `kill` and a closed terminal end the lab the way closing the
    // window does: the session is autosaved first.
    InstallWindowSignals();
    KitUseHeadless(1);
    KitUseWallClock(1);
    if (KitStart() != 0) {
        std::fprintf(stderr, "veldrake-lab: cannot start: %s\n", KitStartError());
        return 1;
    }
    LabWindowState& state = g_state;
    std::string error;
    LabOptions options;
    options.wallClock = true;
    options.hangSeconds = hangSeconds;
    // A pass waits this long for the host's frames; longer work goes on in
    // the background while the window keeps answering.
    options.waitMs = 8;
    HostOpenFailure how = HostOpenFailure::kNone;
    if (!OpenLab(&state.lab, bossPath, options, &error, &how)) {
        std::fprintf(stderr, "veldrake-lab: %s%s", error.c_str(), error.empty() || error.back() != '\n' ? "\n" : "");
        KitEnd();
        // The same statuses as the headless commands.
        return how == HostOpenFailure::kCrashed       ? 4
               : how == HostOpenFailure::kNoHost      ? 2
               : how == HostOpenFailure::kInterrupted ? 128 + g_stopSignal
                                                      : 3;
    }
    std::atexit(AutosaveAtExit);
    InitLabWindowState(&state, bossPath);
    state.settingsPath = WindowSettingsPath();
    state.settings = ReadWindowSettings(state.settingsPath);
    ClearGraph(&state.passMs);
    ClearGraph(&state.labCpuUs);
    ClearGraph(&state.presentCpuUs);

    Window window;
    if (!StartVideo(&error) || !OpenWindow(&window, bossPath, &error)) {
        std::fprintf(stderr, "veldrake-lab: %s\n", error.c_str());
        CloseWindow(&window);
        std::string autosaved;
        CloseLab(&state.lab, &autosaved, &error);
        KitEnd();
        return 1;
    }
    GuardX11Window(window.window, &g_windowLost, OnDisplayLost);

    RunLoop(&state, &window);
    KeepSettings(&state);

    const char* why = g_windowLost != 0 ? "the window was destroyed"
                      : g_stopSignal == SIGINT  ? "interrupted (SIGINT)"
                      : g_stopSignal == SIGTERM ? "terminated (SIGTERM)"
                      : g_stopSignal == SIGHUP  ? "the terminal went away (SIGHUP)"
                                                : nullptr;
    std::string autosaved;
    const bool saved = CloseLab(&state.lab, &autosaved, &error);
    if (!saved) {
        std::fprintf(stderr, "veldrake-lab: the unsaved session could not be autosaved: %s\n", error.c_str());
    } else if (why != nullptr) {
        std::fprintf(stderr, "veldrake-lab: %s%s%s\n", why, autosaved.empty() ? "" : "; the session was autosaved to ",
                     autosaved.c_str());
    } else if (!autosaved.empty()) {
        std::fprintf(stderr, "veldrake-lab: unsaved session written to %s\n", autosaved.c_str());
    }
    if (g_windowLost != 0) {
        // The window's X resources are gone: closing them would only raise
        // errors that SDL's shutdown hands to Xlib's fatal handler.
        std::fflush(nullptr);
        std::_Exit(saved ? 0 : 1);
    }
    CloseWindow(&window);
    KitEnd();
    if (!saved) return 1;
    return g_stopSignal != 0 ? 128 + g_stopSignal : 0;
}
