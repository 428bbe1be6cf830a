// The practice loop between the clip's marks, on the controller headless,
// with the dodge's wall (it closes every row from frame 252 on the player's
// start to 300 at the bottom): an attempt ends at a hit or at B and the
// fight is back at A at once; the counts, the hits and each attempt's input
// are kept; slow motion and a stop on hits leave the loop going. And the
// room of the last dodge as the timeline draws it.
#include "lab/workbench/lab_practice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab/engine/recording.h"
#include "lab/session/host_session.h"
#include "lab/workbench/lab_controller.h"
#include "tests/lab/workbench/lab_controller_fixture.h"

namespace {

std::uint8_t StillFiring(int) { return 0x10; }

class LabPracticeTest : public LabControllerTest {
protected:
    // The wall's fight with the player still and firing, 300 frames of it;
    // returns the first frame the player is hit.
    int OpenWall() {
        boss_ = InstallFile(LAB_DODGE_WALL, "DodgeBoss.so");
        Open(boss_);
        PlayLive(300, StillFiring);
        const std::vector<FrameHits>& hits = LabHits(lab_);
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (hits[i].onPlayer > 0) return static_cast<int>(i) + 1;
        }
        return -1;
    }

    // Passes with the player still until `attempts` have ended.
    void PlayAttempts(int attempts) {
        for (int pass = 0; pass < 5000 && lab_->practice.attempts < attempts; ++pass) {
            RunLabPass(lab_, StillFiring(0));
        }
        ASSERT_EQ(lab_->practice.attempts, attempts) << lab_->notice.text;
    }

    std::string boss_;
};

}  // namespace

TEST_F(LabPracticeTest, AHitOrBEndsTheAttemptAndTheFightIsBackAtA) {
    const int hit = OpenWall();
    ASSERT_GT(hit, 200);
    struct Case {
        int b;
        bool cleared;
        int end;
    };
    // B past the hit: each attempt ends at the hit; B before it: at B.
    const Case cases[] = {{280, false, hit}, {240, true, 240}};
    int attempts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("B " + std::to_string(c.b));
        SetClipIn(&lab_->clipRange, 200);
        SetClipOut(&lab_->clipRange, c.b);
        ASSERT_TRUE(StartLabPractice(lab_)) << lab_->notice.text;
        EXPECT_EQ(LabFrame(lab_), 200);
        EXPECT_FALSE(lab_->time.paused);
        for (int i = 0; i < 2; ++i) {
            PlayAttempts(++attempts);
            EXPECT_EQ(LabFrame(lab_), 200) << "back at A";
            const PracticeAttempt& last = lab_->practice.tries.back();
            EXPECT_EQ(last.cleared, c.cleared);
            EXPECT_EQ(last.endFrame, c.end);
            EXPECT_EQ(last.recording.input.size(), static_cast<std::size_t>(c.end));
        }
        // The way back is from the snapshot the session keeps at A.
        const std::vector<int> snapshots = HostSessionSnapshotFrames(lab_->session);
        EXPECT_NE(std::find(snapshots.begin(), snapshots.end(), 200), snapshots.end());
        ASSERT_TRUE(StopLabPractice(lab_));
        // The session's own fight is back, standing at A.
        EXPECT_EQ(LabRecordedFrames(lab_), 300);
        EXPECT_EQ(LabFrame(lab_), 200);
        EXPECT_TRUE(lab_->time.paused);
    }
    EXPECT_EQ(lab_->practice.attempts, 4);
    EXPECT_EQ(lab_->practice.clears, 2);
    // Where each hit was: the centre of the player's hit box at its start
    // (320000, 240000), a 32 px ship with an 8 px hit box.
    ASSERT_EQ(lab_->practice.hits.size(), 2u);
    for (const PracticeHit& h : lab_->practice.hits) {
        EXPECT_EQ(h.frame, hit);
        EXPECT_EQ(h.x, 336);
        EXPECT_EQ(h.y, 256);
    }
    EXPECT_EQ(lab_->practice.hits[1].attempt, 2);
}

TEST_F(LabPracticeTest, SlowMotionAndAStopOnHitsLeaveTheLoopGoing) {
    const int hit = OpenWall();
    LabStop stop;
    stop.kind = LabStopKind::kPlayerHit;
    lab_->stops.stops.push_back(stop);
    SlowDown(&lab_->time);
    SlowDown(&lab_->time);
    SetClipIn(&lab_->clipRange, 230);
    SetClipOut(&lab_->clipRange, 290);
    ASSERT_TRUE(StartLabPractice(lab_));
    PlayAttempts(1);
    EXPECT_EQ(lab_->practice.tries[0].endFrame, hit);
    EXPECT_EQ(LabFrame(lab_), 230);
    EXPECT_FALSE(lab_->time.paused) << "the hit is the practice's, not a stop";
    EXPECT_STREQ(SpeedLabel(&lab_->time), "x1/4");
    PlayAttempts(2);
    EXPECT_EQ(lab_->practice.tries[1].endFrame, hit);
}

TEST_F(LabPracticeTest, AnAttemptIsSavedAsARecordingThatReplaysItsHit) {
    const int hit = OpenWall();
    SetClipIn(&lab_->clipRange, 200);
    SetClipOut(&lab_->clipRange, 280);
    ASSERT_TRUE(StartLabPractice(lab_));
    PlayAttempts(1);
    const std::string path = (dir_ / "attempt.vrec").string();
    std::string error;
    ASSERT_TRUE(SaveLabPracticeAttempt(lab_, 1, path, &error)) << error;
    EXPECT_FALSE(SaveLabPracticeAttempt(lab_, 2, path, &error));
    Recording recording;
    ASSERT_TRUE(ReadRecording(path, &recording, &error)) << error;
    EXPECT_EQ(recording.input.size(), static_cast<std::size_t>(hit));
    // It replays, checkpoints and all, and is hit at its last frame.
    const std::string verify = std::string("'") + LAB_PROGRAM + "' verify '" + path + "' '" + boss_ + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0);
    EXPECT_EQ(LabPracticeAttemptPath(lab_, 3), (dir_ / "DodgeBoss.practice-3.vrec").string());
}

TEST_F(LabPracticeTest, PracticeNeedsMarksWithBAfterA) {
    OpenWall();
    struct Case {
        int in;
        int out;
    };
    const Case cases[] = {{-1, -1}, {200, -1}, {-1, 200}, {150, 150}};
    for (const Case& c : cases) {
        ClearClipRange(&lab_->clipRange);
        if (c.in >= 0) SetClipIn(&lab_->clipRange, c.in);
        if (c.out >= 0) SetClipOut(&lab_->clipRange, c.out);
        EXPECT_FALSE(StartLabPractice(lab_)) << c.in << " " << c.out;
        EXPECT_FALSE(LabPracticing(lab_));
        EXPECT_TRUE(lab_->notice.error);
    }
    // A restart forgets the practice with the marks.
    SetClipIn(&lab_->clipRange, 200);
    SetClipOut(&lab_->clipRange, 280);
    ASSERT_TRUE(StartLabPractice(lab_));
    PlayAttempts(1);
    lab_->unsaved = false;
    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_FALSE(LabPracticing(lab_));
    EXPECT_EQ(lab_->practice.attempts, 0);
    EXPECT_TRUE(lab_->practice.hits.empty());
}

TEST_F(LabPracticeTest, TheDodgesRoomIsDrawnWhereItsAnswerReaches) {
    Open(InstallFile(LAB_DODGE_WALL, "DodgeBoss.so"));
    PlayLive(10, StillFiring);
    ASSERT_TRUE(StartLabDodge(lab_, 400));
    for (int pass = 0; pass < 100000 && lab_->dodge.run != nullptr; ++pass) StepLabDodge(lab_, 8);
    ASSERT_TRUE(lab_->dodge.answered);
    struct Case {
        int frame;
        bool known;
        bool tight;  // under 10 %
    };
    // Open at first; nothing left where the wall closes every row; nothing
    // known before the dodge's start or past its end.
    const Case cases[] = {{11, true, false}, {100, true, false}, {300, true, true},
                          {410, true, true}, {10, false, false}, {411, false, false}};
    for (const Case& c : cases) {
        float percent = -1;
        EXPECT_EQ(LabDodgeRoomAt(lab_->dodge, c.frame, &percent), c.known) << c.frame;
        EXPECT_EQ(LabDodgeRoomTight(lab_->dodge, c.frame, 10.0f), c.tight) << c.frame << ": " << percent;
    }
}
