// The lab's own keys. None of them is a game key (arrows, keypad 2/4/6/8, Z,
// X), so steering the ship never pauses, rewinds or saves by accident, and
// nothing that replaces the session is a bare letter, so a word typed with
// no field to take it costs nothing that cannot be undone. The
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
    kUndoSession,  // back to the session a restart or an opened recording replaced
    kToggleColourBoxes,
    kToggleLayer,
    kToggleHelp,
    kShowStops,
    kShowWatch,  // the Watch page, its field ready to type a name in
    kShowFiles,  // the Files page and its list of what can be opened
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
    {"F5", "restart the fight with a fresh plug-in"},
    {"Ctrl+Z", "undo a restart or an open: the session before"},
    {"F2", "hit boxes in colour (overlaps in red)"},
    {"F3", "hide or show the lab's layers"},
    {"F4", "Stops: where the fight pauses by itself"},
    {"F8", "the Watch, ready to type a name"},
    {"Ctrl+O", "Files: what there is to open"},
    {"F6", "trails: each shot's path over the last frames"},
    {"F7", "heat: where the shots went, all session"},
    {"F12", "screenshot of the frame as PNG"},
    {"I / O", "the clip's first / last frame (or Shift+drag)"},
    {"Ctrl+E", "export the clip (as set in the Files tab)"},
    {"Ctrl+S", "save the session as a recording"},
    {"Click in the frame", "pick a shot to inspect"},
    {"Arrows / keypad 2 4 6 8, Z, X", "the game: move, fire, slow (as in the bench)"},
};
