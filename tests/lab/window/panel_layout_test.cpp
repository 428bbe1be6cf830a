// Every page of the side panel and the timeline laid out at five widths of
// the panel, with a session that has something on every page (watches, a
// failure and its stack, stops, files): no glyph runs past the edge of what
// it is drawn in, where it would be cut off.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "panel_fixture.h"

namespace {

class PanelLayout : public PanelTest, public ::testing::WithParamInterface<int> {};

TEST_P(PanelLayout, NoTextIsCutAtAnyPage) {
    const int panelWidth = GetParam();
    // Tall enough that every line of every page is drawn, none scrolled away.
    PanelDriver& panels = Open(LAB_TRIAL_CRASH, "TrialBoss.so", 1280, 4000);
    LabController* lab = panels.lab();
    panels.state()->settings.panelWidth = panelWidth;
    std::string error;
    for (const char* expression : {"boss.frame", "boss.counter", "boss.shots[3]", "player", "boss.phaseStart"}) {
        ASSERT_TRUE(WatchLabExpression(lab, expression, &error)) << error;
    }
    SetLabWatchGraphed(&lab->bossWatch, 0, true);
    LabStop stop;
    ASSERT_TRUE(ParseLabStopCondition("((TrialState*)boss)->phaseStart[2] >= 123456789", &stop, &error)) << error;
    lab->stops.stops.push_back(stop);
    CompileLabStops(&lab->stops, lab->bossWatch.info);
    std::string autosaved;
    Play(30);
    ASSERT_TRUE(AutosaveLab(lab, &autosaved, &error)) << error;
    Play(570);
    ASSERT_NE(LabFailure(lab).kind, HostFailureKind::kNone);
    lab->notice.text = "a long notice under the timeline, as a failure or a reload leaves one, "
                       "with a path such as /home/someone/projects/myboss/build/libMyBossWithALongName.so in it";

    for (const char* page : {"Inspector", "Watch", "Stops", "Graphs", "Files", "Failure", "Help"}) {
        SCOPED_TRACE(std::string(page) + " at " + std::to_string(panelWidth) + " px");
        ASSERT_TRUE(panels.Click(page)) << panels.Text();
        if (std::string(page) == "Watch") panels.Click("Variables");
        // A few frames: tables settle their widths.
        for (int frame = 0; frame < 3; ++frame) panels.Frame();
        for (const std::string& cut : panels.CutGlyphs()) ADD_FAILURE() << cut;
        // Nothing laid out past a window's right edge, where it would not be
        // drawn at all.
        for (const ImGuiWindow* window : GImGui->Windows) {
            if (!window->WasActive || window->Hidden) continue;
            EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 1.0f)
                << window->Name << " holds an item reaching x " << window->DC.CursorMaxPos.x << ", past its edge at "
                << window->WorkRect.Max.x;
        }
        EXPECT_GT(panels.Lines().size(), 20u) << panels.Text();
    }
}

// The smallest panel, the default, and wider ones.
INSTANTIATE_TEST_SUITE_P(SidePanelWidths, PanelLayout, ::testing::Values(300, 340, 380, 480, 640),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "px"; });

}  // namespace
