#include "lab/window/window_input.h"

#include <imgui.h>

#include <algorithm>
#include <bitset>

#include "lab/window/lab_window_state.h"
#include "lab/workbench/lab_clips.h"
#include "lab/workbench/timeline.h"

namespace {

// Keys held down repeat; only stepping makes sense repeated.
bool Repeats(LabCommand command) {
    return command == LabCommand::kStepForward || command == LabCommand::kStepBack ||
           command == LabCommand::kBackSecond || command == LabCommand::kForwardSecond;
}

void SetModifiers(ImGuiIO& io, Uint16 mod) {
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

}  // namespace

void QueueLabEvent(LabInput* input, const SDL_Event& event) { input->waiting.push_back(event); }

bool FeedLabInput(LabWindowState* state, LabInput* input, bool (*others)(const SDL_Event*)) {
    ImGuiIO& io = ImGui::GetIO();
    // Whether a text field has the keyboard, as the last frame left it.
    const bool typing = io.WantTextInput;
    std::bitset<SDL_NUM_SCANCODES> pressed;
    std::bitset<SDL_NUM_SCANCODES> released;
    std::size_t fed = 0;
    for (; fed < input->waiting.size(); ++fed) {
        const SDL_Event& event = input->waiting[fed];
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const int code = event.key.keysym.scancode;
            if (code < 0 || code >= SDL_NUM_SCANCODES || code >= IM_ARRAYSIZE(io.KeysDown)) continue;
            const bool down = event.type == SDL_KEYDOWN;
            // Undoing what this frame has not seen: the next frame's.
            if (down ? released[static_cast<std::size_t>(code)] : pressed[static_cast<std::size_t>(code)]) break;
            (down ? pressed : released).set(static_cast<std::size_t>(code));
            io.KeysDown[code] = down;
            SetModifiers(io, event.key.keysym.mod);
            LabCommand command;
            if (down && !typing && LabCommandOfKey(event.key.keysym, &command) &&
                (event.key.repeat == 0 || Repeats(command))) {
                RunLabCommand(state, command);
            }
        } else if (event.type == SDL_TEXTINPUT) {
            io.AddInputCharactersUTF8(event.text.text);
        } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
            if (others != nullptr) others(&event);
            // A click takes effect (a field taking the keyboard) before the
            // keys after it are read.
            ++fed;
            break;
        } else if (others != nullptr) {
            others(&event);
        }
    }
    input->waiting.erase(input->waiting.begin(), input->waiting.begin() + static_cast<std::ptrdiff_t>(fed));
    return fed > 0;
}

bool LabCommandOfKey(const SDL_Keysym& key, LabCommand* command) {
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    switch (key.sym) {
        case SDLK_SPACE:
        case SDLK_p: *command = LabCommand::kTogglePause; return !ctrl;
        case SDLK_PERIOD:
        case SDLK_F10: *command = LabCommand::kStepForward; return true;
        case SDLK_COMMA:
        case SDLK_F9: *command = LabCommand::kStepBack; return true;
        case SDLK_PAGEUP: *command = LabCommand::kBackSecond; return true;
        case SDLK_PAGEDOWN: *command = LabCommand::kForwardSecond; return true;
        case SDLK_HOME: *command = LabCommand::kToStart; return true;
        case SDLK_END: *command = LabCommand::kToEnd; return true;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: *command = LabCommand::kSlower; return true;
        case SDLK_EQUALS:
        case SDLK_PLUS:
        case SDLK_KP_PLUS: *command = LabCommand::kFaster; return true;
        case SDLK_F5: *command = LabCommand::kRestart; return true;
        case SDLK_F2: *command = LabCommand::kToggleColourBoxes; return true;
        case SDLK_F3: *command = LabCommand::kToggleLayer; return true;
        case SDLK_F1: *command = LabCommand::kToggleHelp; return true;
        case SDLK_F4: *command = LabCommand::kShowStops; return true;
        case SDLK_F8: *command = LabCommand::kShowWatch; return true;
        case SDLK_F6: *command = LabCommand::kToggleTrails; return true;
        case SDLK_F7: *command = LabCommand::kToggleHeat; return true;
        case SDLK_F12: *command = LabCommand::kScreenshot; return true;
        case SDLK_i: *command = LabCommand::kMarkClipIn; return !ctrl;
        case SDLK_o: *command = ctrl ? LabCommand::kShowFiles : LabCommand::kMarkClipOut; return true;
        case SDLK_e: *command = LabCommand::kExportClip; return ctrl;
        case SDLK_s: *command = LabCommand::kSaveRecording; return ctrl;
        case SDLK_z: *command = LabCommand::kUndoSession; return ctrl;
        default: return false;
    }
}

void RunLabCommand(LabWindowState* state, LabCommand command) {
    LabController* lab = &state->lab;
    switch (command) {
        case LabCommand::kTogglePause: TogglePause(&lab->time); break;
        case LabCommand::kStepForward: RequestSingleStep(&lab->time); break;
        case LabCommand::kStepBack: StepBackLab(lab); break;
        case LabCommand::kBackSecond: JumpLab(lab, -kFramesPerSecond); break;
        case LabCommand::kForwardSecond: JumpLab(lab, kFramesPerSecond); break;
        case LabCommand::kToStart: SetPaused(&lab->time, true); SeekLab(lab, 0); break;
        case LabCommand::kToEnd: SetPaused(&lab->time, true); SeekLab(lab, LabRecordedFrames(lab)); break;
        case LabCommand::kSlower: SlowDown(&lab->time); break;
        case LabCommand::kFaster: SpeedUp(&lab->time); break;
        case LabCommand::kFastForward: break;  // read from the key's state each pass
        case LabCommand::kRestart: RestartLab(lab); break;
        case LabCommand::kUndoSession: UndoLabSession(lab); break;
        case LabCommand::kToggleColourBoxes: lab->colourBoxes = !lab->colourBoxes; break;
        case LabCommand::kToggleLayer: lab->showLayer = !lab->showLayer; break;
        case LabCommand::kToggleHelp: lab->showHelp = true; break;
        case LabCommand::kShowStops: state->showStops = true; break;
        case LabCommand::kShowWatch:
            state->tab = LabTab::kWatch;
            state->watchPanel.focus = true;
            break;
        case LabCommand::kShowFiles: state->tab = LabTab::kFiles; break;
        case LabCommand::kToggleTrails: lab->showTrails = !lab->showTrails; break;
        case LabCommand::kScreenshot: state->screenshotRequested = true; break;
        case LabCommand::kSaveRecording: state->saveRequested = true; break;
        case LabCommand::kMarkClipIn: SetClipIn(&lab->clipRange, LabFrame(lab)); break;
        case LabCommand::kMarkClipOut: SetClipOut(&lab->clipRange, LabFrame(lab)); break;
        case LabCommand::kExportClip: state->exportRequested = true; break;
        case LabCommand::kToggleHeat: lab->showHeat = !lab->showHeat; break;
    }
}
