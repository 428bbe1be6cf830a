// The lab's window on a virtual X screen, driven with real keys: open,
// pause, step, rewind, screenshots that match what the window shows, a clip
// marked and exported, and closing, which keeps the unsaved session in an
// autosave.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lab/workbench/autosave.h"
#include "lab_window_e2e.h"
#include "tests/lab/media/clip_decode.h"
#include "x_session.h"

namespace {

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartXSession(); }
    void TearDown() override { StopXSession(); }
};
const auto* const kXEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

TEST_F(LabWindowE2E, PauseStepRewindScreenshotAndCloseWithAnAutosave) {
    Start(getenv("DISPLAY"));
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
    // Fly and fire for a while so the frames have something in them.
    Capture("xdotool keydown z keydown Left; sleep 0.8; xdotool keyup Left keyup z");

    Key("space");  // pause
    Key("F12");
    SleepSeconds(0.5);
    Key("F12");  // half a second later, still the same frame
    std::vector<int> frames = ScreenshotFrames();
    ASSERT_EQ(frames.size(), 1u) << "paused, both screenshots are of one frame";
    const int paused = frames[0];
    EXPECT_GT(paused, 30);

    // The window shows exactly the frame the screenshot holds: the frame at
    // 1:1 in the top-left corner, the lab's layer adding nothing by default.
    const Picture grab = Grab(window, Dir() + "/window.ppm");
    const Frame shot = LoadPng(ShotPath(paused));
    ASSERT_EQ(shot.width, 640);
    ASSERT_GE(grab.width, 640);
    int differing = 0, left = 640, top = 480, right = -1, bottom = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * grab.width + x) * 3;
            const std::uint32_t shown = (grab.rgb[at] << 16) | (grab.rgb[at + 1] << 8) | grab.rgb[at + 2];
            if (shown == shot.pixels[static_cast<std::size_t>(y * 640 + x)]) continue;
            ++differing;
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(differing, 0) << "differing pixels within (" << left << ", " << top << ") - (" << right << ", "
                            << bottom << ")";

    // Step forward one frame, keep that picture, step two more, come back two.
    Key("period");
    Key("F12");
    ASSERT_EQ(ScreenshotFrames(), (std::vector<int>{paused, paused + 1}));
    fs::rename(ShotPath(paused + 1), Dir() + "/stepped.png");
    Key("period");
    Key("period");
    Key("F12");
    ASSERT_EQ(ScreenshotFrames(), (std::vector<int>{paused, paused + 3}));
    Key("comma", 0.6);
    Key("comma", 0.6);
    Key("F12");
    ASSERT_EQ(ScreenshotFrames(), (std::vector<int>{paused, paused + 1, paused + 3}));
    EXPECT_TRUE(SameOutsideReadout(LoadPng(ShotPath(paused + 1)), LoadPng(Dir() + "/stepped.png")))
        << "the rewound frame is the one stepped to";
    EXPECT_FALSE(SameOutsideReadout(LoadPng(ShotPath(paused + 1)), LoadPng(ShotPath(paused + 3))));

    // Holding Tab fast-forwards, paused or not, and lets go of the keyboard
    // afterwards: the screenshot key still works.
    Capture("xdotool keydown Tab; sleep 1; xdotool keyup Tab");
    SleepSeconds(0.3);
    Key("F12");
    frames = ScreenshotFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_GT(frames.back(), paused + 3 + 100) << "at x8, a second is some 400 frames";

    // Closing as a window manager does: the live input is kept beside the
    // boss, in an autosave named after the session and its frames.
    ASSERT_EQ(std::system((kTools + "/close_window " + std::to_string(window)).c_str()), 0);
    EXPECT_EQ(WaitForExit(lab_, 10.0), 0) << Stderr();
    EXPECT_NE(Stderr().find("unsaved session written to " + Dir() + "/libQuorvane.autosave-"), std::string::npos)
        << Stderr();
    const std::vector<std::string> autosaves = ListAutosaves(runDir_.string(), "libQuorvane.so");
    ASSERT_EQ(autosaves.size(), 1u);
    EXPECT_GT(fs::file_size(autosaves[0]), 0u);
}

// I and O mark a clip at the frames shown, Ctrl+E writes it in the
// background beside the screenshots, named after its frames.
TEST_F(LabWindowE2E, MarksAClipWithIAndOAndExportsIt) {
    Start(getenv("DISPLAY"));
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
    Capture("xdotool keydown z keydown Right; sleep 0.6; xdotool keyup Right keyup z");
    Key("space");  // pause
    Key("F12");    // its name says the frame
    const std::vector<int> frames = ScreenshotFrames();
    ASSERT_EQ(frames.size(), 1u);
    const int in = frames[0];
    Key("i");
    for (int i = 0; i < 12; ++i) Key("period", 0.1);
    Key("o");
    Key("ctrl+e");
    const std::string clip = Dir() + "/libQuorvane-frames" + std::to_string(in) + "-" + std::to_string(in + 12) + ".mp4";
    for (int i = 0; i < 100 && !fs::exists(clip); ++i) SleepSeconds(0.1);
    ASSERT_TRUE(fs::exists(clip)) << Stderr();
    const DecodedClip decoded = DecodeClip(clip);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.frames, 13);
    // Only the finished clip: no temporary is left beside it.
    for (const auto& entry : fs::directory_iterator(runDir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    ASSERT_EQ(std::system((kTools + "/close_window " + std::to_string(window)).c_str()), 0);
    EXPECT_EQ(WaitForExit(lab_, 10.0), 0) << Stderr();
}

// Ways out that are not a close: the window destroyed from outside (as some
// window managers and `xdotool windowclose` do) and SIGTERM. Each leaves the
// session in an autosave and ends the lab and its plug-in hosts.
struct WayOut {
    const char* name;
    std::string (*act)(unsigned long window, int pid);
    int status;
    const char* says;
};

void PrintTo(const WayOut& w, std::ostream* out) { *out << w.name; }

const WayOut kWaysOut[] = {
    {"destroyed", [](unsigned long window, int) { return "xdotool windowclose " + std::to_string(window); }, 0,
     "the window was destroyed; the session was autosaved to "},
    {"sigterm", [](unsigned long, int pid) { return "kill -TERM " + std::to_string(pid); }, 143,
     "terminated (SIGTERM); the session was autosaved to "},
};

class LabWindowWayOutE2E : public LabWindowE2E, public ::testing::WithParamInterface<WayOut> {};

TEST_P(LabWindowWayOutE2E, LeavesAnAutosaveAndNoHost) {
    Start(getenv("DISPLAY"));
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0u);
    Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
    Capture("xdotool keydown Left; sleep 0.5; xdotool keyup Left");
    Capture(GetParam().act(window, lab_.pid));
    EXPECT_EQ(WaitForExit(lab_, 10.0), GetParam().status) << Stderr();
    EXPECT_NE(Stderr().find(GetParam().says), std::string::npos) << Stderr();
    const std::vector<std::string> autosaves = ListAutosaves(runDir_.string(), "libQuorvane.so");
    ASSERT_EQ(autosaves.size(), 1u) << Stderr();
    EXPECT_GT(fs::file_size(autosaves[0]), 0u);
    // No plug-in host outlives the lab.
    SleepSeconds(0.3);
    // (The bracket keeps pgrep from finding its own command line.)
    EXPECT_EQ(Capture("pgrep -f -- '--plugin-hos[t] .*" + Dir() + "' || true"), "");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LabWindowWayOutE2E, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST_F(LabWindowE2E, NoDisplaySaysSoInOneLineAndLeavesNoFiles) {
    Start(nullptr);
    EXPECT_EQ(WaitForExit(lab_, 10.0), 1);
    const std::string err = Stderr();
    EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(ListAutosaves(runDir_.string(), "libQuorvane.so").empty());
}

}  // namespace
