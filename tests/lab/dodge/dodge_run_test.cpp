// The dodge as a window drives it: small steps on a session that stays
// open, progress through its phases, and a cancel that leaves no host
// fork behind.
#include "lab/dodge/dodge.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <sstream>
#include <string>
#include <vector>

#include "lab/session/host_process.h"
#include "lab/session/host_session.h"
#include "tests/lab/lab_fixture.h"

namespace {

class DodgeRunTest : public ::testing::Test {
protected:
    void SetUp() override { SetLabHostProgram(LAB_PROGRAM); }

    HostSession* Open(const std::string& boss) {
        HostSessionOptions options;
        HostOpenFailure how;
        std::string error;
        HostFailure failure;
        HostSession* session = OpenHostSession(boss, options, &how, &error, &failure);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }

    // Steps one unit at a time to the end, noting each phase as it comes.
    DodgeStatus RunToEnd(DodgeRun* run, std::vector<std::string>* phases) {
        DodgeStatus status = DodgeStatus::kWorking;
        for (int units = 0; status == DodgeStatus::kWorking && units < 100000; ++units) {
            const std::string phase = DodgeProgressOf(run).phase;
            if (phases->empty() || phases->back() != phase) phases->push_back(phase);
            status = StepDodge(run, 0);
        }
        return status;
    }
};

}  // namespace

TEST_F(DodgeRunTest, StepsThroughItsPhasesToTheAnswerOfEachKind) {
    struct Case {
        const char* boss;
        std::vector<std::string> phases;
        bool dodgeable;
        bool proved;
    };
    const Case cases[] = {
        {"lab_dodge_wall", {"probing", "sweeping", "checking"}, false, true},
        {"lab_dodge_stream", {"probing", "sweeping", "searching", "checking"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boss);
        HostSession* session = Open(LabPlugin(c.boss));
        ASSERT_NE(session, nullptr);
        DodgeRequest request;
        request.frames = 400;
        request.budgetSeconds = 120;
        std::string error;
        DodgeRun* run = StartDodge(session, request, &error);
        ASSERT_NE(run, nullptr) << error;
        std::vector<std::string> phases;
        ASSERT_EQ(RunToEnd(run, &phases), DodgeStatus::kDone) << DodgeErrorOf(run);
        EXPECT_EQ(phases, c.phases);
        const DodgeAnswer answer = DodgeAnswerOf(run);  // the run's own goes with it
        EXPECT_EQ(answer.dodgeable, c.dodgeable);
        EXPECT_EQ(answer.proved, c.proved);
        EXPECT_EQ(answer.startFrame, 0);
        EXPECT_EQ(answer.goalFrame, 400);
        EXPECT_EQ(static_cast<int>(answer.path.size()),
                  c.dodgeable ? 400 : answer.firstUnavoidableFrame);
        EXPECT_EQ(answer.picture.spots.empty(), c.dodgeable);
        EndDodge(run);
        // The session stood where it was all along and still runs.
        EXPECT_EQ(HostSessionFrame(session), 0);
        SetHostSessionInput(session, answer.path);
        ASSERT_TRUE(StartHostAdvance(session, static_cast<int>(answer.path.size()), HostAdvance{}));
        ASSERT_EQ(WaitHostSession(session), HostPoll::kDone);
        int hits = 0;
        for (const FrameHits& frame : HostSessionHits(session)) hits += frame.onPlayer;
        EXPECT_EQ(hits > 0, !c.dodgeable);
        CloseHostSession(session);
    }
}

TEST_F(DodgeRunTest, ThePlannerOnForksMakesTheExactPlannersMoves) {
    // Where the boss ignores the player, every fork ahead shows the probes'
    // fight: the planner on forks must choose what the exact one chooses,
    // frame by frame, and find the same least horizon. The widest path of
    // the search (which only looks for a path) is no such thing, so only
    // the planner is asked for.
    struct Case {
        const char* boss;
        int reaction;
    };
    const Case cases[] = {{"lab_dodge_late_gap_10", 0}, {"lab_dodge_late_gap_10_right", 4}, {"lab_dodge_wall", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boss);
        DodgeAnswer answers[2];
        for (int hosts = 0; hosts < 2; ++hosts) {
            HostSession* session = Open(LabPlugin(c.boss));
            ASSERT_NE(session, nullptr);
            DodgeRequest request;
            request.frames = 320;
            request.path = false;
            request.leastHorizon = true;
            request.reaction = c.reaction;
            request.budgetSeconds = 600;
            request.sweep = hosts == 0;
            std::string error;
            DodgeRun* run = StartDodge(session, request, &error);
            ASSERT_NE(run, nullptr) << error;
            std::vector<std::string> phases;
            ASSERT_EQ(RunToEnd(run, &phases), DodgeStatus::kDone) << DodgeErrorOf(run);
            answers[hosts] = DodgeAnswerOf(run);
            EndDodge(run);
            CloseHostSession(session);
        }
        EXPECT_TRUE(answers[0].lookAhead.exact);
        EXPECT_FALSE(answers[1].lookAhead.exact);
        EXPECT_GT(answers[1].lookAhead.forks, 0);
        EXPECT_EQ(answers[0].lookAhead.look.horizon, answers[1].lookAhead.look.horizon);
        EXPECT_EQ(answers[0].lookAhead.firstHit, answers[1].lookAhead.firstHit);
        EXPECT_EQ(answers[0].dodgeable, answers[1].dodgeable);
        // Caught, either takes a longest way; they are hit at the same frame.
        if (answers[0].dodgeable) {
            EXPECT_EQ(answers[0].path, answers[1].path);
        }
        ASSERT_EQ(answers[0].lookAhead.tries.size(), answers[1].lookAhead.tries.size());
        for (std::size_t i = 0; i < answers[0].lookAhead.tries.size(); ++i) {
            EXPECT_EQ(answers[0].lookAhead.tries[i].horizon, answers[1].lookAhead.tries[i].horizon);
            EXPECT_EQ(answers[0].lookAhead.tries[i].through, answers[1].lookAhead.tries[i].through);
        }
    }
}

TEST_F(DodgeRunTest, CancelEndsTheRunAndEveryCopyItMade) {
    HostSession* session = Open(LabPlugin("lab_dodge_stream"));
    ASSERT_NE(session, nullptr);
    const int before = ChildProcesses();
    DodgeRequest request;
    request.frames = 240;
    std::string error;
    DodgeRun* run = StartDodge(session, request, &error);
    ASSERT_NE(run, nullptr) << error;
    // Into the search, where forks wait at its nodes.
    DodgeStatus status = DodgeStatus::kWorking;
    while (status == DodgeStatus::kWorking && std::string(DodgeProgressOf(run).phase) != "searching") {
        status = StepDodge(run, 0);
    }
    ASSERT_EQ(status, DodgeStatus::kWorking);
    for (int i = 0; i < 3; ++i) StepDodge(run, 0);
    EXPECT_GT(ChildProcesses(), before);
    CancelDodge(run);
    EXPECT_EQ(StepDodge(run, 0), DodgeStatus::kCancelled);
    EndDodge(run);
    EXPECT_EQ(ChildProcesses(), before);
    CloseHostSession(session);
}
