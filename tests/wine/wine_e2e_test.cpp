// The Windows bench under Wine on a virtual X screen: a fight with keys held
// read back through a boss that logs the records, closing with Alt+F4 and the
// settings file afterwards, full screen, the failures that end a start, a
// boss DLL built by another compiler (MSVC's names for the six), and the
// release zip as a user unpacks it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "x_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VELDRAKE_WINDOWS_BUILD;

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartXSession(); }
    void TearDown() override {
        // Wine's own processes of this display go with it.
        Capture("\"" VELDRAKE_WINE "server\" -k 2>/dev/null; true");
        StopXSession();
    }
};
const auto* const kXEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// One line of boss_log.txt: what the bench handed the boss in a frame.
struct Frame {
    int number, playerX, playerY, playerShots, bossX, bossY, bossShots;
};

std::vector<Frame> ReadLog(const std::string& path) {
    std::vector<Frame> frames;
    std::istringstream in(ReadFile(path));
    Frame f{};
    while (in >> f.number >> f.playerX >> f.playerY >> f.playerShots >> f.bossX >> f.bossY >> f.bossShots) {
        frames.push_back(f);
    }
    return frames;
}

// A run folder of its own for each test: veldrake.exe, its DLLs, Image/ and
// a boss DLL.
class WineE2E : public ::testing::Test {
protected:
    void SetUp() override {
        runDir_ = fs::temp_directory_path() /
                  ("veldrake-wine-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(getpid()));
        fs::remove_all(runDir_);
        fs::create_directories(runDir_);
        for (const auto& entry : fs::directory_iterator(kBuild)) {
            const std::string name = entry.path().filename().string();
            const bool ours = name == "Quorvane.dll" || name == "StressBoss.dll";
            if (name == "veldrake.exe" || (entry.path().extension() == ".dll" && !ours)) {
                fs::copy(entry.path(), runDir_ / name);
            }
        }
        fs::copy(kBuild + "/Image", runDir_ / "Image", fs::copy_options::recursive);
    }
    void TearDown() override {
        if (bench_.pid > 0) WaitForExit(bench_, 0);
        if (!HasFailure()) fs::remove_all(runDir_);
    }
    void UseBoss(const std::string& dll, const std::string& as = "Quorvane.dll") {
        fs::copy(dll, runDir_ / as, fs::copy_options::overwrite_existing);
    }
    std::string Dir() const { return runDir_.string(); }
    std::string Settings() const { return ReadFile(Dir() + "/setting.ini"); }
    std::string Stderr() const { return ReadFile(Dir() + "/stderr.txt"); }

    void Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{VELDRAKE_WINE, "veldrake.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        bench_ = Spawn(argv, Dir(), getenv("DISPLAY"));
    }
    unsigned long WaitForWindow() {
        const unsigned long window = FindBenchWindow(20.0);
        EXPECT_NE(window, 0ul) << "no window titled DxLib; stderr: " << Stderr();
        return window;
    }
    void Activate(unsigned long window) {
        Capture("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
    }
    // Alt+F4, as a person closes a window.
    int CloseAndWait(unsigned long window) {
        Activate(window);
        Capture("xdotool key alt+F4");
        return WaitForExit(bench_, 15.0);
    }

    fs::path runDir_;
    Process bench_;
};

// The player moves right and fires while the keys are held; the boss moves
// and fires; Alt+F4 ends the run with 0 and the settings file keeps every
// byte it had (its mark, CRLF endings, other sections, blanks) but the two
// values. The start-up module has a name beyond ASCII: it reaches the loader
// as the UTF-16 text of the command line.
TEST_F(WineE2E, AFightInAWindowWithKeysHeldAndAltF4EndsItCleanly) {
    UseBoss(kBuild + "/tests/logging/Quorvane.dll");
    UseBoss(kBuild + "/tests/logging/Quorvane.dll", "\u30dc\u30b9.dll");
    const std::string before = "\xEF\xBB\xBF; kept as it is\r\n[Other]\r\n  Key = v  \r\n\r\n[Veldrake]\r\nWindowMode=2\r\n";
    WriteFile(Dir() + "/setting.ini", before);
    Start({"\u30dc\u30b9.dll"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    const Size size = WindowSize(window);
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    Activate(window);
    SleepSeconds(0.5);
    Capture("xdotool keydown Right keydown z; sleep 1.5; xdotool keyup z keyup Right");
    SleepSeconds(0.3);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();

    EXPECT_EQ(Settings(), "\xEF\xBB\xBF; kept as it is\r\n[Other]\r\n  Key = v  \r\n\r\n[Veldrake]\r\nWindowMode=1\r\n"
                          "FpsFlag=0\r\n");
    const std::vector<Frame> frames = ReadLog(Dir() + "/boss_log.txt");
    ASSERT_GT(frames.size(), 60u) << "two seconds of frames";
    EXPECT_EQ(frames.front().playerX, 320000);
    EXPECT_EQ(frames.front().playerY, 240000);
    int mostPlayerShots = 0, mostBossShots = 0, rightmost = 0;
    for (const Frame& f : frames) {
        mostPlayerShots = std::max(mostPlayerShots, f.playerShots);
        mostBossShots = std::max(mostBossShots, f.bossShots);
        rightmost = std::max(rightmost, f.playerX);
        EXPECT_EQ(f.playerY, 240000) << "only Right was held, frame " << f.number;
    }
    EXPECT_GT(rightmost, 320000) << "the player moved right";
    EXPECT_GT(mostPlayerShots, 0) << "Z fired";
    EXPECT_GT(mostBossShots, 0) << "the boss fired";
    EXPECT_NE(frames.back().bossX, frames.front().bossX) << "the boss moved";
    // The start-up module is another file than the boss: one note says so.
    const std::string err = Stderr();
    EXPECT_NE(err.find("note: the boss comes from"), std::string::npos) << err;
    EXPECT_NE(err.find("\u30dc\u30b9.dll"), std::string::npos) << err;
}

// No settings file: full screen over the whole 1024 by 768 screen, and the
// file made at exit holds both keys, FpsFlag first.
TEST_F(WineE2E, FullScreenCoversTheScreenAndTheFileIsWrittenAtExit) {
    UseBoss(kBuild + "/Quorvane.dll");
    Start({"Quorvane.dll"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    SleepSeconds(1.5);
    const Size size = WindowSize(window);
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    EXPECT_EQ(Settings(), "[Veldrake]\nFpsFlag=0\nWindowMode=0\n");
    EXPECT_EQ(Stderr(), "");
}

// A boss DLL built by clang for the MSVC target, with no runtime at all:
// its exports carry MSVC's names and it runs its fight (its frame counter,
// on the boss's panel, moves on).
TEST_F(WineE2E, ABossWithMsvcNamesRunsAFight) {
    UseBoss(kBuild + "/tests/msvc/Quorvane.dll");
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"Quorvane.dll"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    Activate(window);
    SleepSeconds(0.5);
    const Picture first = Grab(window, Dir() + "/first.ppm");
    SleepSeconds(0.5);
    const Picture later = Grab(window, Dir() + "/later.ppm");
    ASSERT_EQ(first.width, 640);
    // The boss's panel: param is its fourth line.
    EXPECT_FALSE(SameRegion(first, later, 448, 216, 640, 228)) << "the boss's frame counter moved on";
    EXPECT_FALSE(SameRegion(first, later, 32, 16, 416, 464)) << "the playfield moved";
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    EXPECT_EQ(Settings(), "[Veldrake]\nWindowMode=1\nFpsFlag=0\n");
}

// The name MinGW gives a library called Quorvane is taken when Quorvane.dll
// is not there.
TEST_F(WineE2E, LibQuorvaneIsTakenWhenQuorvaneIsMissing) {
    UseBoss(kBuild + "/tests/logging/Quorvane.dll", "libQuorvane.dll");
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"libQuorvane.dll"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    SleepSeconds(0.5);
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    EXPECT_FALSE(ReadLog(Dir() + "/boss_log.txt").empty());
}

// The release zip, unpacked as a user would, is a run folder as it stands:
// its veldrake.exe binds the sample boss beside it, draws its images and
// runs the fight, and Alt+F4 ends it with 0.
TEST_F(WineE2E, TheUnpackedZipRunsTheSampleBoss) {
    const std::string zip = VELDRAKE_WINDOWS_ZIP;
    if (zip.empty()) GTEST_SKIP() << "no unpacked zip given (VELDRAKE_WINDOWS_ZIP)";
    fs::remove_all(runDir_);
    fs::copy(zip, runDir_, fs::copy_options::recursive);
    WriteFile(Dir() + "/setting.ini", "[Veldrake]\nWindowMode=1\n");
    Start({"Quorvane.dll"});
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0ul);
    Activate(window);
    SleepSeconds(0.5);
    const Picture first = Grab(window, Dir() + "/first.ppm");
    SleepSeconds(0.5);
    const Picture later = Grab(window, Dir() + "/later.ppm");
    ASSERT_EQ(first.width, 640);
    EXPECT_FALSE(SameRegion(first, later, 32, 16, 416, 464)) << "the playfield moved";
    EXPECT_EQ(CloseAndWait(window), 0) << Stderr();
    EXPECT_EQ(Settings(), "[Veldrake]\nWindowMode=1\nFpsFlag=0\n");
}

struct StartFailure {
    const char* what;
    const char* boss;  // under the build folder; null: none
    std::vector<std::string> args;
    const char* message;
};

// Each ends with -1 (255 to the shell), one line naming what is missing, no
// window, and the settings file as it was.
TEST_F(WineE2E, StartFailuresEndWithMinusOneAndOneLine) {
    const std::string settings = "[Veldrake]\r\nWindowMode=1\r\nFpsFlag=7\r\n";
    const StartFailure cases[] = {
        {"no boss", nullptr, {"x.dll"}, "Quorvane.dll does not exist"},
        {"a boss missing an export", "tests/missing_export/Quorvane.dll", {"Quorvane.dll"},
         "does not export DLL_UpdateShot"},
        {"missing start-up module", "Quorvane.dll", {"missing.dll"}, "\"missing.dll\""},
        {"no start-up module", "Quorvane.dll", {}, "no start-up module"},
    };
    for (const auto& c : cases) {
        fs::remove(runDir_ / "Quorvane.dll");
        if (c.boss) UseBoss(kBuild + "/" + c.boss);
        WriteFile(Dir() + "/setting.ini", settings);
        Start(c.args);
        EXPECT_EQ(WaitForExit(bench_, 20.0), 255) << c.what;
        const std::string err = Stderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line: " << err;
        EXPECT_EQ(Settings(), settings) << c.what;
        EXPECT_EQ(FindBenchWindow(0.0), 0ul) << c.what;
    }
}

}  // namespace
