// The lab's own keys. None of them is a game key (arrows, keypad 2/4/6/8, Z,
// X), so steering the ship never pauses, rewinds or saves by accident. The
// window maps keys to these commands; the help panel and the README list
// the same table.
#pragma once

enum class LabCommand {
    kTogglePause,
    kStepForward,
    kStepBack,
    kBackSecond,
    kForwardSecond,
    kToStart,
    kToEnd,
    kSlower,
    kFaster,
    kFastForward,  // held
    kRestart,
    kToggleColourBoxes,
    kToggleLayer,
    kToggleHelp,
    kShowStops,
    kToggleTrails,
    kScreenshot,
    kSaveRecording,
    kMarkClipIn,
    kMarkClipOut,
    kExportClip,
    kToggleHeat,
};

struct LabKeyHelp {
    const char* keys;
    const char* what;
};

inline constexpr LabKeyHelp kLabKeyHelp[] = {
    {"F1", "this help"},
    {"Space / P", "pause or resume"},
    {". / F10", "step one frame forward (pauses)"},
    {", / F9", "step one frame back (pauses)"},
    {"Page Up / Page Down", "jump back / forward 1 s"},
    {"Home / End", "to frame 0 / to the last recorded frame"},
    {"- / + (also keypad)", "slower / faster: x1/8 x1/4 x1/2 x1 x2 x4"},
    {"Tab (hold)", "fast-forward at x8"},
    {"F5 / R", "restart the fight with a fresh plug-in"},
    {"F2", "hit boxes in colour (overlaps in red)"},
    {"F3", "hide or show the lab's layers"},
    {"F4", "Stops: where the fight pauses by itself"},
    {"F6", "trails: each shot's path over the last frames"},
    {"F7", "heat: where the shots went, all session"},
    {"F12", "screenshot of the frame as PNG"},
    {"I / O", "the clip's first / last frame (or Shift+drag)"},
    {"Ctrl+E", "export the clip (as set in the Files tab)"},
    {"Ctrl+S", "save the session as a recording"},
    {"Arrows / keypad 2 4 6 8, Z, X", "the game: move, fire, slow (as in the bench)"},
};
