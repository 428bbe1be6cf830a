// The real bench on a virtual X screen: start-up, failures, full screen and
// window, keys, closing as a user would, and the settings file afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "x_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VELDRAKE_BUILD_DIR;
const std::string kTools = VELDRAKE_TEST_TOOLS;

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartXSession(); }
    void TearDown() override { StopXSession(); }
};
const auto* const kXEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// A run folder of its own for each test: the bench, a boss and Image/.
class BenchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        runDir_ = fs::temp_directory_path() /
                  ("veldrake-e2e-" + std::string(::testing::UnitTest::GetInstance()
                                                     ->current_test_info()
                                                     ->name()) +
                   "-" + std::to_string(getpid()));
        fs::remove_all(runDir_);
        fs::create_directories(runDir_);
        fs::copy(kBuild + "/veldrake", runDir_ / "veldrake");
        fs::copy(kBuild + "/Image", runDir_ / "Image", fs::copy_options::recursive);
        UseBoss(kBuild + "/libQuorvane.so");
    }
    void TearDown() override {
        if (bench_.pid > 0) WaitForExit(bench_, 0);
        if (!HasFailure()) fs::remove_all(runDir_);
    }
    void UseBoss(const std::string& library) {
        fs::copy(library, runDir_ / "libQuorvane.so", fs::copy_options::overwrite_existing);
    }
    std::string Dir() const { return runDir_.string(); }
    std::string Settings() const { return ReadFile(Dir() + "/setting.ini"); }
    std::string Stderr() const { return ReadFile(Dir() + "/stderr.txt"); }

    void Start(const std::vector<std::string>& args, const char* display = getenv("DISPLAY")) {
        std::vector<std::string> argv{Dir() + "/veldrake"};
        argv.insert(argv.end(), args.begin(), args.end());
        bench_ = Spawn(argv, Dir(), display ? display : "");
    }
    unsigned long WaitForWindow() {
        const unsigned long window = FindBenchWindow(10.0);
        EXPECT_NE(window, 0ul) << "no window titled DxLib; stderr: " << Stderr();
        return window;
    }
    int CloseAndWait(unsigned long window) {
        EXPECT_EQ(std::system((kTools + "/close_window " + std::to_string(window)).c_str()), 0);
        return WaitForExit(bench_, 10.0);
    }

    fs::path runDir_;
    Process bench_;
};

TEST_F(BenchE2E, WindowModeOneOpensAWindowAndClosingEndsCleanly) {
    WriteFile(Dir() + "/setting.ini", "; kept\n[Veldrake]\nWindowMode=2\n");
    Start({"./libQuorvane.so"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    const Size size = WindowSize(window);
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    SleepSeconds(0.5);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    EXPECT_EQ(Settings(), "; kept\n[Veldrake]\nWindowMode=1\nFpsFlag=0\n");
    EXPECT_EQ(Stderr(), "");
}

TEST_F(BenchE2E, NoSettingsFileMeansFullScreenAndTheFileIsWrittenAtExit) {
    Start({"./libQuorvane.so"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    SleepSeconds(1.0);  // the window manager takes a moment to make it full screen
    const Size size = WindowSize(window);
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    const std::string settings = Settings();
    EXPECT_NE(settings.find("[Veldrake]"), std::string::npos) << settings;
    ASSERT_NE(settings.find("FpsFlag=0"), std::string::npos) << settings;
    ASSERT_NE(settings.find("WindowMode=0"), std::string::npos) << settings;
    EXPECT_LT(settings.find("FpsFlag"), settings.find("WindowMode")) << "FpsFlag is written first";
}

// One pixel of a picture as 0xRRGGBB.
unsigned PixelAt(const Picture& picture, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    if (picture.rgb.size() < at + 3) return 0xFFFFFFFFu;
    return (picture.rgb[at] << 16) | (picture.rgb[at + 1] << 8) | picture.rgb[at + 2];
}

// Full screen on a screen without a GPU: the same frame as in a window,
// scaled nearest-neighbour to the whole 1024 by 768 screen (1.6 times, no
// bars), and the window made once, as a window is: no second window after a
// renderer asked for another visual.
TEST_F(BenchE2E, FullScreenShowsTheFrameScaledInAWindowMadeOnce) {
    Picture pictures[2];  // windowed, full screen
    int windowsMade[2] = {-1, -1};
    for (int fullScreen = 0; fullScreen < 2; ++fullScreen) {
        WriteFile(Dir() + "/setting.ini", fullScreen ? "[Veldrake]\nWindowMode=0\n" : "[Veldrake]\nWindowMode=1\n");
        const std::string ready = Dir() + "/ready", count = Dir() + "/count";
        fs::remove(ready);
        ASSERT_EQ(std::system((kTools + "/count_windows 6 " + ready + " >" + count + " &").c_str()), 0);
        for (int i = 0; i < 100 && !fs::exists(ready); ++i) SleepSeconds(0.05);
        ASSERT_TRUE(fs::exists(ready));
        Start({"./libQuorvane.so"});
        const unsigned long window = WaitForWindow();
        ASSERT_NE(window, 0ul);
        SleepSeconds(1.0);
        pictures[fullScreen] = Grab(window, Dir() + "/screen.ppm");
        EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
        bench_ = Process{};
        for (int i = 0; i < 200 && ReadFile(count).empty(); ++i) SleepSeconds(0.05);
        windowsMade[fullScreen] = std::atoi(ReadFile(count).c_str());
    }
    ASSERT_EQ(pictures[0].width, 640);
    ASSERT_EQ(pictures[1].width, 1024);
    ASSERT_EQ(pictures[1].height, 768);
    EXPECT_GE(windowsMade[0], 1);
    EXPECT_EQ(windowsMade[1], windowsMade[0]) << "full screen made its window more than once";
    // The frame image's still parts, left and right of the playfield: each
    // screen pixel shows the frame pixel under its centre.
    const struct { int x, y; } still[] = {{3, 10}, {17, 200}, {30, 470}, {420, 33}, {440, 300}, {430, 479}};
    for (const auto& p : still) {
        const int sx = p.x * 1024 / 640 + 1, sy = p.y * 768 / 480 + 1;
        EXPECT_EQ(PixelAt(pictures[1], sx, sy), PixelAt(pictures[0], (2 * sx + 1) * 640 / 2048, (2 * sy + 1) * 480 / 1536))
            << p.x << "," << p.y;
    }
}

TEST_F(BenchE2E, ArrowKeysMoveTheShipAndZFires) {
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"./libQuorvane.so"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
    SleepSeconds(0.5);
    // The player's panel, right of the playfield: line 0 x, line 1 y, line 2 shots.
    const Picture before = Grab(window, Dir() + "/before.ppm");
    const Picture still = Grab(window, Dir() + "/still.ppm");
    ASSERT_EQ(before.width, 640);
    EXPECT_TRUE(SameRegion(before, still, 448, 0, 640, 36)) << "nothing held, nothing changes";

    Capture("xdotool keydown Left; sleep 0.4; xdotool keyup Left");
    SleepSeconds(0.2);
    const Picture moved = Grab(window, Dir() + "/moved.ppm");
    EXPECT_FALSE(SameRegion(before, moved, 448, 0, 640, 12)) << "x changed";
    EXPECT_TRUE(SameRegion(before, moved, 448, 12, 640, 24)) << "y did not";

    Capture("xdotool keydown z; sleep 0.3");
    const Picture firing = Grab(window, Dir() + "/firing.ppm");
    Capture("xdotool keyup z");
    EXPECT_FALSE(SameRegion(before, firing, 448, 24, 640, 36)) << "shots in play changed";

    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
}

// The bench does not run in the background: while another window has the
// focus its loop stands still, and a close made while it is inactive (here
// minimised as well) still ends it normally.
TEST_F(BenchE2E, AnInactiveWindowFreezesTheLoopAndAClosingStillEndsIt) {
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"./libQuorvane.so"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
    SleepSeconds(0.5);
    const Picture running1 = Grab(window, Dir() + "/running1.ppm");
    SleepSeconds(0.3);
    const Picture running2 = Grab(window, Dir() + "/running2.ppm");
    ASSERT_EQ(running1.width, 640);
    EXPECT_FALSE(SameRegion(running1, running2, 0, 0, 640, 480)) << "the fight goes on while active";

    // Another window, clear of the bench's, takes the focus.
    const std::string other = Capture("xev -geometry 100x100+0+0 >/dev/null 2>&1 & echo $!");
    const std::string otherWindow =
        Capture("xdotool search --sync --name '^Event Tester$' 2>/dev/null | head -n 1");
    ASSERT_FALSE(otherWindow.empty());
    Capture("xdotool windowactivate --sync " + otherWindow + " 2>/dev/null");
    SleepSeconds(0.5);  // the pass under way when the focus went completes
    const Picture frozen1 = Grab(window, Dir() + "/frozen1.ppm");
    SleepSeconds(0.5);
    const Picture frozen2 = Grab(window, Dir() + "/frozen2.ppm");
    EXPECT_TRUE(SameRegion(frozen1, frozen2, 0, 0, 640, 480)) << "nothing moves while inactive";

    Capture("xdotool windowminimize --sync " + std::to_string(window) + " 2>/dev/null");
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    Capture("kill " + other);
    EXPECT_EQ(Settings(), "[Veldrake]\nWindowMode=1\nFpsFlag=0\n");
    EXPECT_EQ(Stderr(), "");
}

struct StartFailure {
    const char* what;
    std::vector<std::string> args;
    const char* display;  // null: the test's own screen
    const char* message;
};

TEST_F(BenchE2E, StartUpFailuresEndWith255AndOneLineAndLeaveTheSettingsAlone) {
    WriteFile(Dir() + "/not_a_library.so", "this is text\n");
    const std::string settings = "[Veldrake]\nWindowMode=1\nFpsFlag=7\n";
    const StartFailure cases[] = {
        {"no argument", {}, nullptr, "no start-up module"},
        {"missing module", {"./missing.so"}, nullptr, "missing.so"},
        {"not a library", {"./not_a_library.so"}, nullptr, "not_a_library.so"},
        {"quoted path", {"\"./libQuorvane.so\""}, nullptr, "\"./libQuorvane.so\""},
        {"no display", {"./libQuorvane.so"}, "", "display"},
        // Nothing listens there; only our line may be printed, none of SDL's.
        {"display that does not answer", {"./libQuorvane.so"}, ":987", "cannot connect to DISPLAY \":987\""},
    };
    for (const auto& c : cases) {
        WriteFile(Dir() + "/setting.ini", settings);
        Start(c.args, c.display ? c.display : getenv("DISPLAY"));
        EXPECT_EQ(WaitForExit(bench_, 10.0), 255) << c.what;
        const std::string err = Stderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line: " << err;
        EXPECT_EQ(Settings(), settings) << c.what;
        EXPECT_EQ(FindBenchWindow(0.0), 0ul) << c.what;
    }
}

// The boss is bound from the library beside the bench; another library named
// on the command line is only held, and the bench says so once and runs on.
TEST_F(BenchE2E, AnotherStartUpModuleGetsOneNoteNamingTheBossLibrary) {
    fs::copy(kBuild + "/libStressBoss.so", runDir_ / "libMine.so");
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"./libMine.so"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    const std::string err = Stderr();
    EXPECT_NE(err.find("boss comes from " + Dir() + "/"), std::string::npos) << err;
    EXPECT_NE(err.find("libQuorvane.so"), std::string::npos) << err;
    EXPECT_NE(err.find("\"./libMine.so\""), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

TEST_F(BenchE2E, APlugInMissingAnExportStopsTheBenchBeforeItStarts) {
    UseBoss(kTools + "/missing_export/libQuorvane.so");
    Start({"./libQuorvane.so"});
    EXPECT_NE(WaitForExit(bench_, 10.0), 0);
    EXPECT_NE(Stderr().find("DLL_UpdateShot"), std::string::npos) << Stderr();
    EXPECT_FALSE(fs::exists(Dir() + "/setting.ini"));
}

TEST_F(BenchE2E, APlugInThatMakesNoBossIsNamedAndTheBenchShutsDown) {
    UseBoss(kTools + "/null_boss/libQuorvane.so");
    Start({"./libQuorvane.so"});
    EXPECT_EQ(WaitForExit(bench_, 10.0), 1);
    const std::string err = Stderr();
    EXPECT_NE(err.find("libQuorvane.so made no boss"), std::string::npos) << err;
    EXPECT_EQ(FindBenchWindow(0.0), 0ul);
}

// A boss with shotCount 12 and no shot array: the bench runs frame after
// frame as if it had no shots, names the plug-in once on stderr, and shuts
// down normally when the window is closed.
TEST_F(BenchE2E, ABossWithANullShotArrayIsNamedOnceAndTheBenchRunsOn) {
    UseBoss(kTools + "/null_shots/libQuorvane.so");
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"./libQuorvane.so"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    SleepSeconds(1.0);  // some sixty frames
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    const std::string err = Stderr();
    EXPECT_NE(err.find("libQuorvane.so set shotCount 12 with a null shots array"), std::string::npos)
        << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

// `veldrake --version` prints the version only where the bench would have
// loaded no module and ended at once: the whole command line is
// "--version", the loader finds no library of that name, and no file of
// that name is in the working directory.
TEST_F(BenchE2E, VersionIsPrintedOnlyWhereTheCommandLineLoadsNoModule) {
    const std::string settings = "[Veldrake]\nWindowMode=1\n";
    WriteFile(Dir() + "/setting.ini", settings);
    struct Case {
        const char* what;
        std::string arguments;  // as the shell reads them
        bool fileNamedVersion;
        const char* status;
        std::string out;
        const char* err;  // a part of the one line on stderr; "" for none
    };
    const Case cases[] = {
        {"alone", "--version", false, "0", std::string("veldrake ") + VELDRAKE_TEST_VERSION + "\n", ""},
        {"with more after it", "--version ./libQuorvane.so", false, "255", "",
         "cannot load the start-up module \"--version ./libQuorvane.so\""},
        {"in quotes, which are part of the text", "'\"--version\"'", false, "255", "",
         "cannot load the start-up module \"\"--version\"\""},
        {"a file of that name here", "--version", true, "255", "", "cannot load the start-up module \"--version\""},
    };
    for (const Case& c : cases) {
        if (c.fileNamedVersion) WriteFile(Dir() + "/--version", "not a library\n");
        const std::string out = Capture("cd '" + Dir() + "' && ./veldrake " + c.arguments +
                                        " 2>stderr.txt; echo \"status $?\"");
        EXPECT_EQ(out, c.out + "status " + c.status + "\n") << c.what;
        const std::string err = Stderr();
        if (*c.err == '\0') {
            EXPECT_EQ(err, "") << c.what;
        } else {
            EXPECT_NE(err.find(c.err), std::string::npos) << c.what << ": " << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line: " << err;
        }
        EXPECT_EQ(Settings(), settings) << c.what;
        fs::remove(Dir() + "/--version");
    }
    // A library the loader finds under that name is the start-up module and
    // the bench runs as ever.
    fs::create_directories(runDir_ / "search");
    fs::copy(kBuild + "/libStressBoss.so", runDir_ / "search" / "--version");
    setenv("LD_LIBRARY_PATH", (Dir() + "/search").c_str(), 1);
    Start({"--version"});
    unsetenv("LD_LIBRARY_PATH");
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    EXPECT_NE(Stderr().find("the start-up module \"--version\" is only loaded and held"), std::string::npos)
        << Stderr();
}

}  // namespace
