// The session with its plug-in in host processes: frames reached from a
// snapshot are the frames played (records and pixels), and the snapshots stay
// within their bound however long the session and however it is moved about.
#include "lab/session/host_session.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <random>
#include <vector>

#include "kit/kit.h"
#include "lab/engine/state_values.h"
#include "lab/session/host_process.h"
#include "tests/lab/lab_fixture.h"

namespace {

std::uint8_t ScriptedPad(int frame) {
    static const std::uint8_t kPads[] = {0x10, 0x12, 0x14, 0x18, 0x31, 0x10, 0x00, 0x22};
    return kPads[(frame / 23) % 8];
}

std::vector<std::uint8_t> ScriptedInput(int frames) {
    std::vector<std::uint8_t> input;
    for (int f = 0; f < frames; ++f) input.push_back(ScriptedPad(f));
    return input;
}

// The records and pixels of the frame on screen; the frame-rate readout's
// corner is left out (it measures the clock between drawn frames).
struct FrameSeen {
    StateHashes records;
    std::vector<std::uint32_t> pixels;
};

FrameSeen Seen(const HostSession* session) {
    FrameSeen seen;
    StateValues values;
    TakeStateValues(HostSessionSimulation(session), &values);
    seen.records = HashStateValues(values);
    const std::uint32_t* frame = HostSessionPixels(session);
    for (int y = 0; y < kKitScreenHeight; ++y) {
        for (int x = 0; x < kKitScreenWidth; ++x) {
            if (x >= 560 && y >= 455) continue;
            seen.pixels.push_back(frame[y * kKitScreenWidth + x]);
        }
    }
    return seen;
}

class HostSessionTest : public ::testing::Test {
protected:
    void SetUp() override { SetLabHostProgram(LAB_PROGRAM); }

    HostSession* Open(const HostSessionOptions& options) {
        HostOpenFailure how;
        std::string error;
        HostFailure failure;
        HostSession* session = OpenHostSession(LAB_SAMPLE_BOSS, options, &how, &error, &failure);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }
};

TEST_F(HostSessionTest, AFrameReachedFromASnapshotIsTheFramePlayedFromTheStart) {
    constexpr int kFrames = 3000;
    HostSessionOptions options;
    options.snapshotSpacing = 100;
    HostSession* session = Open(options);
    ASSERT_NE(session, nullptr);
    SetHostSessionInput(session, ScriptedInput(kFrames));
    ASSERT_TRUE(StartHostAdvance(session, kFrames, HostAdvance{}));
    ASSERT_EQ(WaitHostSession(session), HostPoll::kDone);
    ASSERT_GT(HostSessionSnapshotCount(session), 3);

    // Frames in a random order, so seeks go both ways.
    std::mt19937 random(7);
    for (int i = 0; i < 6; ++i) {
        const int target = static_cast<int>(random() % kFrames);
        SCOPED_TRACE(target);
        ASSERT_TRUE(StartHostSeek(session, target));
        ASSERT_EQ(WaitHostSession(session), HostPoll::kDone);
        ASSERT_EQ(HostSessionFrame(session), target);
        const FrameSeen reached = Seen(session);

        // The same frame played from frame 0 on a freshly loaded plug-in.
        HostSession* fresh = Open(HostSessionOptions{});
        ASSERT_NE(fresh, nullptr);
        SetHostSessionInput(fresh, ScriptedInput(target));
        ASSERT_TRUE(StartHostAdvance(fresh, target, HostAdvance{}));
        ASSERT_EQ(WaitHostSession(fresh), HostPoll::kDone);
        const FrameSeen played = Seen(fresh);
        CloseHostSession(fresh);
        EXPECT_TRUE(reached.records == played.records);
        int differing = 0;
        for (std::size_t p = 0; p < reached.pixels.size(); ++p) differing += reached.pixels[p] != played.pixels[p];
        EXPECT_EQ(differing, 0);
    }
    CloseHostSession(session);
}

TEST_F(HostSessionTest, SnapshotsStayWithinTheirBoundAndNoProcessIsLeftBehind) {
    constexpr int kFrames = 20000;
    HostSessionOptions options;
    options.snapshotSpacing = 30;
    options.maxSnapshots = 8;
    const int before = ChildProcesses();
    HostSession* session = Open(options);
    ASSERT_NE(session, nullptr);
    SetHostSessionInput(session, ScriptedInput(kFrames));
    // Forward in steps, then about: every operation may add snapshots.
    std::mt19937 random(11);
    for (int target = 0; target <= kFrames; target += 2500) {
        ASSERT_TRUE(StartHostSeek(session, target));
        ASSERT_EQ(WaitHostSession(session), HostPoll::kDone);
        EXPECT_LE(HostSessionSnapshotCount(session), 8);
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(StartHostSeek(session, static_cast<int>(random() % kFrames)));
        ASSERT_EQ(WaitHostSession(session), HostPoll::kDone);
        EXPECT_LE(HostSessionSnapshotCount(session), 8);
    }
    // The session's host and the snapshots are every process the session has.
    EXPECT_EQ(ChildProcesses() - before, HostSessionSnapshotCount(session) + 1);
    CloseHostSession(session);
    EXPECT_EQ(ChildProcesses(), before);
}

}  // namespace
