// The bench from its entry point to its exit status, on the headless kit:
// the window is closed after a few frames and the shutdown runs in its order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "app/bench_run.h"
#include "draw/frame_step.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "sim/simulation.h"
#include "test_system.h"
#include "tests/plugins/recorder_boss.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BenchShutdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("veldrake-shutdown-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        SetTestEnv("VELDRAKE_TEST_SHUTDOWN_LOG", (dir_ / "log").string().c_str());
        ResetFrameState();
        KitUseHeadless(1);
        // The pacing wait watches the clock: the headless one moves a
        // millisecond with every reading.
        KitTestSetClock(0);
        KitTestSetClockStep(1);
    }
    void TearDown() override {
        KitTestSetClockStep(0);
        UnsetTestEnv("VELDRAKE_TEST_SHUTDOWN_LOG");
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }
    void Log(const std::string& line) {
        std::ofstream(dir_ / "log", std::ios::app | std::ios::binary) << line << "\n";
    }
    fs::path oldDir_, dir_;
};

// Kit ended, settings written, player released, DLL_Destroy, module released,
// status 0: what DLL_Destroy sees tells what has happened before it, and the
// module's own note comes after.
TEST_F(BenchShutdownTest, ClosingTheWindowShutsDownInOrder) {
    std::ofstream(dir_ / "setting.ini", std::ios::binary) << "[Veldrake]\nWindowMode=1\n";
    int frames = 0;
    Player* lastPlayer = nullptr;
    RecorderSetup setup;
    setup.onCall = [&](const std::string& call, Boss*, Player* player) {
        if (player) lastPlayer = player;
        if (call == "update" && ++frames == 3) KitTestCloseWindow();
        if (call != "destroy") return;
        Log("destroy: kit running " + std::to_string(KitIsRunning()));
        Log("settings: " + ReadAll(dir_ / "setting.ini"));
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer poisons released memory.
        Log(std::string("player released ") + (__asan_address_is_poisoned(lastPlayer) ? "yes" : "no"));
#endif
    };
    RecorderReset(setup);

    const char* argv[] = {"veldrake", VELDRAKE_TEST_STARTUP_MODULE};
    ::testing::internal::CaptureStderr();
    const int status = RunBench(2, argv);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, kExitOk) << err;
    EXPECT_EQ(frames, 3) << "the pass that saw the close completes; none follows";
    std::string expected =
        "destroy: kit running 0\n"
        "settings: [Veldrake]\nWindowMode=1\nFpsFlag=0\n\n";
#if defined(__SANITIZE_ADDRESS__)
    expected += "player released yes\n";
#endif
    expected += "module released\n";
    EXPECT_EQ(ReadAll(dir_ / "log"), expected);
    // The boss came from the recorder linked into this program, not from the
    // module named: one note says so.
    EXPECT_NE(err.find("note: the boss comes from"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

}  // namespace
