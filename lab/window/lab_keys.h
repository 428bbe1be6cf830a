// The lab's own keys. None of them is a game key (arrows, keypad 2/4/6/8, Z,
// X), so steering the ship never pauses, rewinds or saves by accident. The
// window maps keys to these commands; the help panel and the README list
// the same table.
#pragma once

enum class LabCommand {
    TogglePause,
    StepForward,
    StepBack,
    BackSecond,
    ForwardSecond,
    ToStart,
    ToEnd,
    Slower,
    Faster,
    FastForward,  // held
    Restart,
    ToggleColourBoxes,
    ToggleLayer,
    ToggleHelp,
    Screenshot,
    SaveRecording,
    MarkClipIn,
    MarkClipOut,
    ExportClip,
    ToggleHeat,
};

struct LabKeyHelp {
    const char* keys;
    const char* what;
};

inline constexpr LabKeyHelp kLabKeyHelp[] = {
    {"Space / P", "pause or resume"},
    {". / F10", "step one frame forward (pauses)"},
    {", / F9", "step one frame back (pauses)"},
    {"Page Up / Page Down", "jump back / forward 1 s"},
    {"Home / End", "jump to frame 0 / to the last recorded frame"},
    {"- / +  (or keypad - / +)", "slower / faster: x1/8 x1/4 x1/2 x1 x2 x4"},
    {"Tab (hold)", "fast-forward at x8"},
    {"F5 / R", "restart the fight with a fresh plug-in"},
    {"F2", "hit boxes in colour (overlaps in red)"},
    {"F3", "hide or show the lab's layer over the frame"},
    {"F1", "this help"},
    {"F7", "heat layer: where the boss's shots went over the whole session, the player's path, the hits"},
    {"F12", "screenshot of the frame as PNG"},
    {"I / O", "mark the clip's first / last frame at the frame shown (or Shift+drag on the timeline)"},
    {"Ctrl+E", "export the clip (format and scale in the Files tab)"},
    {"Ctrl+S", "save the session as a recording"},
    {"Arrows / keypad 2 4 6 8, Z, X", "the game: move, fire, slow (as in the bench)"},
};
