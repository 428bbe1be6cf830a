// A plug-in host of another build (another protocol version, or a hello cut
// short) is refused at its first message with one line naming it, and
// leaves nothing behind; a reload onto one keeps the running build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lab/session/host_process.h"
#include "lab/session/host_session.h"
#include "tests/lab/lab_fixture.h"

namespace {

// How the stand-in says hello (foreign_host.cpp).
class HostVersionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { setenv("FOREIGN_HOST_HELLO", GetParam().c_str(), 1); }
    void TearDown() override {
        unsetenv("FOREIGN_HOST_HELLO");
        SetLabHostProgram(LAB_PROGRAM);
    }
};

TEST_P(HostVersionTest, AHostOfAnotherBuildIsRefusedAtItsFirstMessage) {
    const int before = ChildProcesses();
    SetLabHostProgram(LAB_FOREIGN_HOST);
    HostOpenFailure how = HostOpenFailure::kNone;
    std::string error;
    HostFailure failure;
    HostSession* session = OpenHostSession(LAB_SAMPLE_BOSS, HostSessionOptions{}, &how, &error, &failure);
    EXPECT_EQ(session, nullptr);
    CloseHostSession(session);
    EXPECT_EQ(how, HostOpenFailure::kNoHost);
    EXPECT_NE(error.find("another build of veldrake-lab"), std::string::npos) << error;
    EXPECT_NE(error.find(LAB_FOREIGN_HOST), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(ChildProcesses(), before) << "the refused host is left running";
}

TEST_P(HostVersionTest, AReloadOntoAHostOfAnotherBuildKeepsTheRunningOne) {
    SetLabHostProgram(LAB_PROGRAM);
    HostOpenFailure how = HostOpenFailure::kNone;
    std::string error;
    HostFailure failure;
    HostSession* session = OpenHostSession(LAB_SAMPLE_BOSS, HostSessionOptions{}, &how, &error, &failure);
    ASSERT_NE(session, nullptr) << error;
    SetHostSessionInput(session, std::vector<std::uint8_t>(120, 0x10));
    ASSERT_TRUE(StartHostAdvance(session, 60, HostAdvance{}));
    ASSERT_EQ(WaitHostSession(session), HostPoll::kDone);

    SetLabHostProgram(LAB_FOREIGN_HOST);
    ASSERT_TRUE(StartHostReload(session, 60));
    EXPECT_EQ(WaitHostSession(session), HostPoll::kFailed);
    EXPECT_NE(HostSessionError(session).find("another build of veldrake-lab"), std::string::npos)
        << HostSessionError(session);
    EXPECT_EQ(HostSessionFailure(session).kind, HostFailureKind::kNone);

    // The running build goes on where it stood.
    EXPECT_EQ(HostSessionFrame(session), 60);
    ASSERT_TRUE(StartHostAdvance(session, 120, HostAdvance{}));
    EXPECT_EQ(WaitHostSession(session), HostPoll::kDone);
    EXPECT_EQ(HostSessionFrame(session), 120);
    CloseHostSession(session);
}

INSTANTIATE_TEST_SUITE_P(Hellos, HostVersionTest, ::testing::Values("newer", "short"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
