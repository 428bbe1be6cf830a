// Every veldrake-lab command answers --help and --version, and neither is
// mistaken for a missing argument.
#include <gtest/gtest.h>

#include <string>

#include "tests/lab/lab_fixture.h"

namespace {

class LabHelpTest : public LabProgramTest {};

}  // namespace

TEST_F(LabHelpTest, EveryCommandAnswersHelpAndVersion) {
    const std::string version = std::string("veldrake-lab ") + LAB_VERSION + "\n";
    for (const std::string command : {"", "run", "verify", "check", "dodge", "difficulty", "new"}) {
        const std::string prefix = command.empty() ? "" : command + " ";
        for (const char* flag : {"--version", "--help", "-h"}) {
            const LabRun run = Lab(prefix + flag);
            EXPECT_EQ(run.status, 0) << prefix << flag << "\n" << run.err;
            EXPECT_EQ(run.err, "") << prefix << flag;
            if (std::string(flag) == "--version") {
                EXPECT_EQ(run.out, version) << prefix << flag;
            } else {
                EXPECT_TRUE(Contains(run.out, "Usage: ")) << prefix << flag << "\n" << run.out;
                EXPECT_TRUE(Contains(run.out, "veldrake-lab " + prefix)) << prefix << flag << "\n" << run.out;
            }
        }
    }
}
