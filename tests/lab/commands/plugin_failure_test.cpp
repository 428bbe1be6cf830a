// A plug-in that fails, through the headless commands: whatever it does
// (a fault, abort, exit, an exception, an endless loop, a fault while being
// loaded, an impossible allocation), the lab reports which export at which
// frame and why in one line, then the plug-in's stack down to its source
// line, and ends with status 4.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "tests/lab/lab_fixture.h"

namespace {

// The line of faulty_boss.cpp marked "fault: <kind>": where the backtrace
// must point.
int FaultLine(const std::string& kind) {
    std::ifstream in(LAB_FAULTY_BOSS_SOURCE);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (Contains(line, "// fault: " + kind)) return number;
    }
    return -1;
}

struct FailureCase {
    const char* fault;
    const char* line;       // what the report's first line says
    const char* cause;      // and why
    const char* function;   // the plug-in's function on the stack, null when there is no stack
};

const FailureCase kFailures[] = {
    // FAULT_AT 100 fails in the 101st DLL_Update: frame 101, after frame 100.
    {"segv", "the plug-in crashed in DLL_Update at frame 101 (segmentation fault at 0x10; the last good frame is 100)",
     "segmentation fault at 0x10", "DoFault"},
    {"abort", "the plug-in crashed in DLL_Update at frame 101 (aborted", "aborted", "DoFault"},
    {"exit", "the plug-in called exit(3) in DLL_Update at frame 100 (the last good frame is 99)", "exit(3)",
     "DoFault"},
    {"throw", "the plug-in crashed in DLL_Update at frame 101",
     "uncaught exception std::runtime_error: the boss gave up", "DoFault"},
    {"loop", "DLL_Update at frame 101 did not return within 0.5 s (the last good frame is 100)", "did not return",
     "DoFault"},
    {"static", "the plug-in crashed while it was being loaded (in a static constructor)", "segmentation fault",
     "CrashesWhenLoaded"},
    {"huge", "the plug-in crashed in DLL_Create", "uncaught exception std::bad_alloc", "DLL_Create"},
    {"shotcount", "the frame crashed while reading boss shot", "of 1,000,000,000 at frame 41 (segmentation fault",
     nullptr},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.fault; }

class PluginFailureTest : public LabProgramTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PluginFailureTest, RunAndCheckReportItAndEndWithStatusFour) {
    const FailureCase& c = GetParam();
#ifdef LAB_SANITIZED
    // Under AddressSanitizer the host's own allocator and checks get there
    // first: an impossible allocation is refused instead of thrown, and the
    // frame's walk past the array is reported as an overflow, not a fault.
    if (std::string(c.fault) == "huge" || std::string(c.fault) == "shotcount") {
        GTEST_SKIP() << "AddressSanitizer reports this fault itself";
    }
#endif
    const std::string boss = LabPlugin(std::string("lab_fault_") + c.fault);
    for (const char* command : {"run", "check"}) {
        SCOPED_TRACE(command);
        const LabRun run = Lab(std::string(command) + " '" + boss + "' --hang-seconds 0.5");
        EXPECT_EQ(run.status, 4) << run.out << run.err;
        const std::string first = run.err.substr(0, run.err.find('\n'));
        EXPECT_TRUE(Contains(first, c.line)) << run.err;
        EXPECT_TRUE(Contains(first, c.cause)) << run.err;
        if (c.function != nullptr) {
            // The stack names the function and the source line of the fault.
            const std::string where = "faulty_boss.cpp:" + std::to_string(FaultLine(c.fault));
            EXPECT_TRUE(Contains(run.err, c.function)) << run.err;
            EXPECT_TRUE(Contains(run.err, where)) << where << "\n" << run.err;
        }
        if (c.function != nullptr && std::string(c.fault) != "static" && std::string(c.fault) != "huge") {
            // The plug-in's frames, then one line for the lab's own under them.
            EXPECT_TRUE(Contains(run.err, " frames in the lab\n")) << run.err;
        }
        if (std::string(command) == "check") {
            // The checklist still comes out, with the failure on it once:
            // its line on the crash check, its stack once on stderr.
            EXPECT_TRUE(Contains(run.out, "FAIL")) << run.out;
            const auto count = [](const std::string& text, const std::string& part) {
                int n = 0;
                for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
                return n;
            };
            EXPECT_EQ(count(run.out, c.line), 1) << run.out;
            EXPECT_EQ(count(run.err, c.line), 1) << run.err;
            EXPECT_EQ(count(run.err, "#0 "), 1) << run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PluginFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.fault);
                         });

}  // namespace

namespace {

// A headless command whose plug-in never returns still stops at once on
// SIGINT and SIGTERM, ends its host, and leaves the temporary folder as it
// found it: `run`, and `difficulty`, whose phases run in worker processes.
class StopSignalTest : public LabProgramTest, public ::testing::WithParamInterface<std::tuple<int, const char*>> {};

TEST_P(StopSignalTest, AHungRunStopsAtOnceAndLeavesNothingBehind) {
    const int signal = std::get<0>(GetParam());
    const std::string command = std::get<1>(GetParam());
    const std::string temp = Path("tmp");
    std::filesystem::create_directories(temp);
    // A copy of its own, so the check for a host left behind finds only
    // this run's (tests run side by side).
    const std::string boss = Path("lab_fault_loop_" + std::to_string(signal) + ".so");
    std::filesystem::copy_file(LabPlugin("lab_fault_loop"), boss);
    const std::string script = Path("stop.sh");
    const std::string extra = command == "difficulty" ? " --frames 300 --jobs 2 --out '" + Path("d") + "'" : "";
    std::ofstream(script) << "TMPDIR='" << temp << "' '" << LAB_PROGRAM << "' " << command << " '" << boss
                          << "' --hang-seconds 60" << extra << " 2>'" << Path("err.txt") << "' &\n"
                          << "pid=$!\nsleep 1\nkill -" << signal << " $pid\nstart=$(date +%s%N)\n"
                          << "wait $pid\nstatus=$?\n"
                          << "echo $status $(( ($(date +%s%N) - start) / 1000000 )) > '" << Path("result.txt") << "'\n"
                          << "sleep 0.2\npgrep -f -- '--plugin-hos[t] .*" << boss << "' >> '" << Path("result.txt")
                          << "' || true\n";
    ASSERT_EQ(std::system(("bash '" + script + "'").c_str()), 0);
    std::istringstream result(ReadText(Path("result.txt")));
    int status = -1;
    int milliseconds = -1;
    result >> status >> milliseconds;
    EXPECT_EQ(status, 128 + signal) << ReadText(Path("err.txt"));
    EXPECT_LT(milliseconds, 1000) << "a generous bound: the stop itself is measured in docs/performance.md";
    std::string leftover;
    result >> leftover;
    EXPECT_EQ(leftover, "") << "a plug-in host outlived the command";
    // A run names where its host truly is: hung in the frame after 100.
    const std::string stopped = "stopped by " + std::string(signal == SIGINT ? "SIGINT" : "SIGTERM");
    EXPECT_TRUE(Contains(ReadText(Path("err.txt")),
                         command == "run" ? stopped + " at frame 100, while DLL_Update was making frame 101" : stopped))
        << ReadText(Path("err.txt"));
    std::filesystem::remove(script);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM), ::testing::Values("run", "difficulty")),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
                             return std::string(std::get<1>(info.param)) +
                                    (std::get<0>(info.param) == SIGINT ? "_sigint" : "_sigterm");
                         });

}  // namespace
