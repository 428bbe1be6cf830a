// The lab's window as a new author meets it, with real keys, on a boss of
// the template's shape (its state behind the Boss*, tests/lab/plugins/
// trial_boss.cpp): the Watch takes the boss's own struct by typing, typing
// never costs the session, a restart comes back with Ctrl+Z, a game key
// after going back keeps the frames it drops in an autosave, a stop kept
// with the watch list lands once on the frame its condition becomes true,
// and a failure is named by its frames and not gone past.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "lab/engine/recording.h"
#include "lab/workbench/autosave.h"
#include "lab_window_e2e.h"

namespace {

class AuthorE2E : public LabWindowE2E {
protected:
    std::string BossName() const override { return "TrialBoss.so"; }

    unsigned long StartActive() {
        Start(getenv("DISPLAY"));
        const unsigned long window = WaitForWindow();
        if (window != 0) Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
        SleepSeconds(0.3);
        return window;
    }
    void Type(const std::string& text) {
        Capture("xdotool type --delay 40 '" + text + "'");
        SleepSeconds(0.3);
    }
    // F12, and the frame it was taken at.
    int FrameShown() {
        const std::vector<int> before = ScreenshotFrames();
        Key("F12", 0.5);
        std::vector<int> after = ScreenshotFrames();
        for (int frame : before) after.erase(std::remove(after.begin(), after.end(), frame), after.end());
        if (after.size() == 1) return after[0];
        // The same frame as a screenshot already taken: the file was written over.
        return before.empty() ? -1 : *std::max_element(before.begin(), before.end());
    }
    int LongestAutosave() {
        std::size_t longest = 0;
        for (const std::string& path : ListAutosaves(Dir(), Dir() + "/TrialBoss.so")) {
            Recording recording;
            std::string error;
            if (ReadRecording(path, &recording, &error)) longest = std::max(longest, recording.input.size());
        }
        return static_cast<int>(longest);
    }
    void Close(unsigned long window) {
        ASSERT_EQ(std::system((kTools + "/close_window " + std::to_string(window)).c_str()), 0);
        EXPECT_EQ(WaitForExit(lab_, 10.0), 0) << Stderr();
    }
};

class PlainAuthorE2E : public AuthorE2E {
protected:
    std::string BossSource() const override { return LAB_TRIAL_PLAIN; }
};

class CrashingAuthorE2E : public AuthorE2E {
protected:
    std::string BossSource() const override { return LAB_TRIAL_CRASH; }
};

TEST_F(PlainAuthorE2E, TheBossesStateIsWatchedByTypingAndNoKeyCostsTheSession) {
    const unsigned long window = StartActive();
    ASSERT_NE(window, 0ul);
    Capture("xdotool keydown z keydown Left; sleep 0.6; xdotool keyup Left keyup z");
    Key("space");  // pause
    const int paused = FrameShown();
    ASSERT_GT(paused, 20);

    // F8: the Watch's field takes every key, the lab's own among them, and
    // Return watches what was typed.
    Key("F8");
    Type("boss.phaseStart[2]");
    Key("Return");
    Key("F8");
    Type("boss.frame");
    Key("Return");
    const std::string list = ReadFile(Dir() + "/TrialBoss.watch.json");
    EXPECT_NE(list.find("\"boss.phaseStart[2]\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"boss.frame\""), std::string::npos) << list;
    EXPECT_EQ(FrameShown(), paused) << "'.' in the field stepped nothing, 'p' resumed nothing";

    // No field to take them: letters are the lab's keys, and none of them
    // replaces the session (a restart would have autosaved it).
    Key("Escape");
    Type("g_statsptr");
    Key("space");
    EXPECT_GE(FrameShown(), paused);
    EXPECT_TRUE(ListAutosaves(Dir(), Dir() + "/TrialBoss.so").empty()) << "nothing restarted";

    // F5 restarts; Ctrl+Z brings the session back at its frame.
    const int before = FrameShown();
    Key("F5", 0.6);
    EXPECT_LT(FrameShown(), 5);
    Key("ctrl+z", 0.8);
    EXPECT_EQ(FrameShown(), before);

    // Back to frame 0 and a game key: live input takes over, and the frames
    // it drops are in an autosave first.
    Key("Home", 0.6);
    Capture("xdotool key space keydown Right; sleep 0.3; xdotool keyup Right key space");
    EXPECT_GE(LongestAutosave(), before) << Stderr();
    Close(window);
}

TEST_F(CrashingAuthorE2E, AStopLandsOnceAndAFailureIsNamedByItsFrames) {
    // The watch list beside the boss, as an earlier run left it: a watch and
    // a stop on the boss's own struct, reached with '->'.
    WriteFile(Dir() + "/TrialBoss.watch.json",
              R"({"watch": [{"expression": "boss.frame", "graphed": false}],
                  "stops": [{"kind": "watch", "on": true, "condition": "boss->phase > 1", "while_true": false}]})");
    const unsigned long window = StartActive();
    ASSERT_NE(window, 0ul);
    Key("plus");
    Key("plus");  // x4
    // Phase 2 begins in frame 300: the stop lands exactly there.
    SleepSeconds(3.0);
    EXPECT_EQ(FrameShown(), 300) << Stderr();
    // Where it becomes true, once: resumed, it runs on to the failure in
    // frame 600 and pauses at frame 599, the last good one.
    Key("space");
    SleepSeconds(3.0);
    EXPECT_EQ(FrameShown(), 599) << Stderr();
    // The session was autosaved with the failing frame's input too.
    EXPECT_EQ(LongestAutosave(), 600);
    // Moves past the failure do not go there.
    Key("End", 0.6);
    Key("Next", 0.6);
    EXPECT_EQ(FrameShown(), 599);
    Close(window);
}

}  // namespace
