// The panels as an author drives them, keys and clicks through the window's
// own input, the outcome read from what the panels draw: a text field keeps
// every key until Return, Escape or a click elsewhere, Return submits and
// Ctrl+A selects; a letter typed where no field takes it replaces nothing
// (restart is F5, and Ctrl+Z undoes it); the pages come to the front by
// their labels and keys; the Files tab opens what it lists and asks a name
// for a save over an autosave.
#include <gtest/gtest.h>

#include <string>

#include "lab/workbench/autosave.h"
#include "panel_fixture.h"

namespace {

const char kWatchHint[] = "boss.phase, g_state->timer";
const char kStopHint[] = "boss.phase > 1, g_state->timer <= 0, x changes";

bool Watched(LabController* lab, const std::string& expression) {
    for (const LabWatchEntry& entry : lab->bossWatch.entries) {
        if (entry.expression == expression) return true;
    }
    return false;
}

TEST_F(PanelTest, AFieldKeepsEveryKeyAndReturnWatches) {
    PanelDriver& panels = Open(LAB_TRIAL_PLAIN, "TrialBoss.so");
    Play(30);
    LabController* lab = panels.lab();
    const int speed = lab->time.speed;
    ASSERT_TRUE(panels.Click("Watch"));
    ASSERT_TRUE(panels.Click(kWatchHint));
    // Letters, '.', '-' and ',' that are the lab's keys elsewhere.
    panels.Type("boss.phaseStart[1]");
    panels.Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    panels.Settle();
    EXPECT_TRUE(Watched(lab, "boss.phaseStart[1]")) << panels.Text();
    EXPECT_EQ(LabFrame(lab), 30) << "'.' did not step";
    EXPECT_EQ(lab->time.speed, speed);
    EXPECT_TRUE(lab->time.paused) << "'p' did not resume";
    EXPECT_LT(lab->clipRange.in, 0);

    // Read at once, paused: the value is on the panel.
    ASSERT_TRUE(panels.Click(kWatchHint));
    panels.Type("boss.frame");
    panels.Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    panels.Settle();
    ASSERT_TRUE(Watched(lab, "boss.frame"));
    EXPECT_TRUE(panels.Shows("boss.frame")) << panels.Text();
    EXPECT_TRUE(panels.Shows("30")) << panels.Text();

    // Ctrl+A selects what is typed: what is typed next replaces it.
    ASSERT_TRUE(panels.Click(kWatchHint));
    panels.Type("nonsense");
    panels.Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL);
    panels.Type("boss.dx");
    panels.Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    panels.Settle();
    EXPECT_TRUE(Watched(lab, "boss.dx")) << panels.Text();
    EXPECT_FALSE(Watched(lab, "nonsenseboss.dx"));

    // Escape lets go of the keyboard: the next letter is the lab's again.
    ASSERT_TRUE(panels.Click(kWatchHint));
    panels.Type("x");
    panels.Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    panels.Settle();
    panels.Type("p");
    panels.Settle();
    EXPECT_FALSE(lab->time.paused) << "P resumes once no field has the keyboard";
}

// A click that misses the field, then a name typed: the lab's keys see it,
// and none of them replaces the session. F5 restarts; Ctrl+Z brings it back.
TEST_F(PanelTest, TypingWithNoFieldReplacesNothingAndARestartIsUndone) {
    PanelDriver& panels = Open(LAB_TRIAL_PLAIN, "TrialBoss.so");
    Play(40);
    LabController* lab = panels.lab();
    panels.ClickAway();
    panels.Type("g_statsptr");
    panels.Type("restart");
    panels.Settle();
    EXPECT_EQ(LabRecordedFrames(lab), 40) << "no bare letter restarts";
    EXPECT_EQ(LabFrame(lab), 40);

    panels.Key(SDL_SCANCODE_F5, SDLK_F5);
    panels.Settle();
    EXPECT_EQ(LabRecordedFrames(lab), 0);
    EXPECT_TRUE(panels.Shows("Ctrl+Z brings it back at frame 40")) << panels.Text();
    panels.Key(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL);
    panels.Settle();
    EXPECT_EQ(LabRecordedFrames(lab), 40);
    EXPECT_EQ(LabFrame(lab), 40);
    EXPECT_TRUE(panels.Shows("back to the session before")) << panels.Text();
}

TEST_F(PanelTest, PagesComeToTheFrontByTheirLabelsAndKeys) {
    PanelDriver& panels = Open(LAB_TRIAL_PLAIN, "TrialBoss.so");
    struct Case {
        const char* label;     // clicked
        SDL_Keycode key;       // or pressed
        const char* shows;     // what only that page says
    };
    const Case cases[] = {
        {"Stops", 0, "The fight pauses by itself"},
        {nullptr, SDLK_F1, "this help"},
        {"Files", 0, "Folder for screenshots and clips"},
        {nullptr, SDLK_F4, "The fight pauses by itself"},
        {"Inspector", 0, "click a shot in the frame to pick it"},
        {"Graphs", 0, "DLL_UpdateShot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label != nullptr ? c.label : SDL_GetKeyName(c.key));
        if (c.label != nullptr) {
            ASSERT_TRUE(panels.Click(c.label));
        } else {
            panels.Key(c.key == SDLK_F1 ? SDL_SCANCODE_F1 : SDL_SCANCODE_F4, c.key);
            panels.Settle();
        }
        EXPECT_TRUE(panels.Shows(c.shows)) << panels.Text();
    }
    // Ctrl+O: the Files page; F8: the Watch, its field taking what is typed.
    panels.Key(SDL_SCANCODE_O, SDLK_o, KMOD_LCTRL);
    panels.Settle();
    EXPECT_TRUE(panels.Shows("Folder for screenshots and clips")) << panels.Text();
    EXPECT_LT(panels.lab()->clipRange.out, 0) << "Ctrl+O is not O";
    panels.Key(SDL_SCANCODE_F8, SDLK_F8);
    panels.Settle();
    panels.Type("boss.dx");
    panels.Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    panels.Settle();
    EXPECT_TRUE(Watched(panels.lab(), "boss.dx")) << panels.Text();
}

// The Watch's own grammar in the Stops field: a field reached with '->'
// compared with '>', added by Return, kept with the watch list.
TEST_F(PanelTest, TheStopsFieldTakesWhatTheWatchTakes) {
    PanelDriver& panels = Open(LAB_TRIAL_PLAIN, "TrialBoss.so");
    LabController* lab = panels.lab();
    panels.Key(SDL_SCANCODE_F4, SDLK_F4);
    panels.Settle();
    ASSERT_TRUE(panels.Click(kStopHint));
    panels.Type("boss->phase > 1");
    panels.Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    panels.Settle();
    ASSERT_EQ(lab->stops.stops.size(), 1u) << panels.Text();
    EXPECT_TRUE(lab->stops.stops[0].compiled) << lab->stops.stops[0].error;
    EXPECT_TRUE(panels.Shows("boss->phase > 1")) << panels.Text();
    ASSERT_EQ(lab->bossWatch.stops.size(), 1u) << "kept in the watch list";
    EXPECT_EQ(lab->bossWatch.stops[0]["condition"], "boss->phase > 1");
}

// What can be opened is listed; a click picks it, Open opens it. Saving an
// opened autosave asks for a name of its own, offered in the field, and
// Return there saves.
TEST_F(PanelTest, TheFilesTabOpensWhatItListsAndASaveOverAnAutosaveAsksForAName) {
    PanelDriver& panels = Open(LAB_TRIAL_PLAIN, "TrialBoss.so");
    LabController* lab = panels.lab();
    Play(25);
    std::string autosaved;
    std::string error;
    ASSERT_TRUE(AutosaveLab(lab, &autosaved, &error)) << error;
    const std::string name = std::filesystem::path(autosaved).filename().string();
    ASSERT_TRUE(panels.Click("Files"));
    ASSERT_TRUE(panels.Shows("Autosaves of this boss")) << panels.Text();
    ASSERT_TRUE(panels.Click(name)) << panels.Text();
    EXPECT_EQ(std::string(panels.state()->recordingPath), autosaved);
    ASSERT_TRUE(panels.Click("Open")) << panels.Text();
    panels.Settle();
    EXPECT_EQ(lab->recordingPath, autosaved) << lab->notice.text << "\n" << panels.Text();

    panels.Key(SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL);
    panels.Settle();
    EXPECT_TRUE(panels.Shows("is an autosave")) << panels.Text();
    EXPECT_TRUE(panels.Shows("name the recording")) << panels.Text();
    const std::string offered = (dir_ / "TrialBoss.vrec").string();
    EXPECT_EQ(std::string(panels.state()->recordingPath), offered);
    // The field has the keyboard: Return saves under the name offered.
    panels.Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    panels.Settle();
    EXPECT_TRUE(std::filesystem::exists(offered)) << panels.Text();
    EXPECT_TRUE(panels.Shows("saved in " + offered)) << panels.Text();
}

// After a failure the Watch shows the last good frame's values and, under
// each, what the plug-in left as it failed; the Failure page names both frames.
TEST_F(PanelTest, TheWatchShowsWhatTheBossLeftWhenItFailed) {
    PanelDriver& panels = Open(LAB_TRIAL_CRASH, "TrialBoss.so");
    LabController* lab = panels.lab();
    std::string error;
    ASSERT_TRUE(WatchLabExpression(lab, "boss.frame", &error)) << error;
    Play(600);
    ASSERT_EQ(LabFailure(lab).frame, 600);
    EXPECT_TRUE(panels.Shows("segmentation fault at 0x0; the last good frame is 599")) << panels.Text();
    ASSERT_TRUE(panels.Click("Watch"));
    EXPECT_TRUE(panels.Shows("599")) << panels.Text();
    EXPECT_TRUE(panels.Shows("failed: 600")) << panels.Text();
    EXPECT_TRUE(panels.Shows("when it failed at frame 600")) << panels.Text();
}

}  // namespace
