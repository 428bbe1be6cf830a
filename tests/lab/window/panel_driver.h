// The lab's panels driven as a person drives them, with no display: a
// session opened headless, Dear ImGui's frames run on it, keys and text sent
// through the window's own input (window_input.h) as SDL events, the mouse
// moved and clicked on text found where the panels drew it, and everything
// the panels drew read back as text.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "headless_imgui.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/window_input.h"

// A run of text drawn on one line, and where.
struct DrawnText {
    std::string text;
    ImVec2 min;
    ImVec2 max;
    ImVec4 clip;             // of its first glyph
    std::vector<float> x;    // each character's left edge, spaces included
};

class PanelDriver {
public:
    PanelDriver(int windowWidth, int windowHeight);
    ~PanelDriver();
    PanelDriver(const PanelDriver&) = delete;
    PanelDriver& operator=(const PanelDriver&) = delete;

    // Opens the session (the controller's tests' way) and the window's state.
    bool Open(const std::string& bossPath, std::string* error);

    // One frame: the waiting input fed, the panels drawn, what they drew read.
    void Frame();
    // Frames until the input has all been fed (and one more).
    void Settle();

    // Everything drawn in the last frame, a line of text a line.
    std::string Text() const;
    // Whether `text` was drawn, wrapped onto more lines or not.
    bool Shows(const std::string& text) const;
    const std::vector<DrawnText>& Lines() const { return lines_; }
    // The glyphs of the last frame cut off at the edge of what they are
    // drawn in (text fields, which scroll, aside), one description each.
    const std::vector<std::string>& CutGlyphs() const { return cut_; }
    // The line of text drawn at (x, y), "" none.
    std::string LineAt(float x, float y) const;
    const ImDrawData* DrawData() const { return drawn_; }

    // Moves the mouse to the middle of the first drawn `text` (the n-th
    // where there are several) and clicks there. False when it is not drawn.
    bool Click(const std::string& text, int nth = 0);
    // Clicks where nothing of the panels lies (the frame's area).
    void ClickAway();
    // A key pressed and let go at once, with modifiers (KMOD_CTRL ...).
    void Key(SDL_Scancode scancode, SDL_Keycode key, Uint16 mods = KMOD_NONE);
    // Letters typed as a keyboard types them: a key down, its text, a key up.
    void Type(const std::string& text);

    LabWindowState* state() { return state_; }
    LabController* lab() { return &state_->lab; }

private:
    void ReadText();

    HeadlessImGui imgui_;
    int width_;
    int height_;
    LabWindowState* state_;
    LabInput input_;
    const ImDrawData* drawn_ = nullptr;
    std::vector<DrawnText> lines_;
    std::vector<std::string> cut_;
};
