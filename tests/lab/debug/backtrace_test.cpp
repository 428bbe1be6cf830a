// Backtraces of a forked stand-in for the plug-in host, taken the way the lab
// takes them: registers captured in the child's signal handler, unwound from
// outside with the boss read from the lab's memfd descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "faulting_host.h"
#include "lab/debug/backtrace.h"
#include "source_markers.h"

namespace {

enum class Fault { Crash, Hang, Abort };

struct FaultCase {
    const char* library;  // under LAB_DEBUG_PLUGINS
    Fault fault;
    bool debugInfo;
};

// Test lists name a case by its library, not by its bytes (padding included,
// which differ from one build to the next).
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.library; }

std::string PrintCase(const testing::TestParamInfo<FaultCase>& info) {
    std::string name = info.param.library;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

int OnlyMarkedLine(const char* marker) {
    const std::vector<int> lines = MarkedLines(FAULT_BOSS_SOURCE, marker);
    return lines.size() == 1 ? lines[0] : -1;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Describe(const std::vector<CodeFrame>& frames) {
    std::string text;
    for (const CodeFrame& frame : frames) text += "  " + FormatCodeFrame(frame) + "\n";
    return text;
}

// The frames that are the boss's, innermost first, as (function, line).
std::vector<std::pair<std::string, int>> BossFrames(const std::vector<CodeFrame>& frames) {
    std::vector<std::pair<std::string, int>> boss;
    for (const CodeFrame& frame : frames)
        if (frame.inBoss) boss.emplace_back(frame.function, frame.line);
    return boss;
}

class FaultBacktrace : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        const std::string path = std::string(LAB_DEBUG_PLUGINS) + "/" + GetParam().library;
        std::string error;
        ASSERT_TRUE(FaultingHostStart(&host_, path, GetParam().fault == Fault::Hang, &error)) << error;
        boss_.fd = host_.bossFd;
        boss_.mappingName = std::string("/memfd:") + kBossMemfdName + " (deleted)";
        boss_.displayName = GetParam().library;
    }
    void TearDown() override { FaultingHostStop(&host_); }

    FaultingHost host_;
    BossImage boss_;
};

TEST_P(FaultBacktrace, UnwindsThroughTheBossToItsCaller) {
    std::string error;
    const std::vector<CodeFrame> frames =
        UnwindProcess(host_.pid, host_.capture->regs, boss_, 64, &error);
    ASSERT_EQ(error, "");
    const std::string trace = Describe(frames);
    ASSERT_GE(frames.size(), 3u) << trace;

    // Innermost first: the faulting code (the boss's own, or libc's abort),
    // each frame in the boss named by the boss file's name, then the code
    // that called DLL_Update.
    const CodeFrame& innermost = frames.front();
    EXPECT_EQ(innermost.pc, ThreadPc(host_.capture->regs));
    const auto firstInBoss = std::find_if(frames.begin(), frames.end(),
                                          [](const CodeFrame& f) { return f.inBoss; });
    ASSERT_NE(firstInBoss, frames.end()) << trace;
    EXPECT_EQ(firstInBoss == frames.begin(), GetParam().fault != Fault::Abort) << trace;
    EXPECT_EQ(firstInBoss->module, GetParam().library);
    const auto firstOutside = std::find_if(firstInBoss, frames.end(),
                                           [](const CodeFrame& f) { return !f.inBoss; });
    ASSERT_NE(firstOutside, frames.end()) << trace;
    EXPECT_TRUE(std::none_of(firstOutside, frames.end(),
                             [](const CodeFrame& f) { return f.inBoss; }))
        << trace;
    EXPECT_NE(firstOutside->function.find("RunChild"), std::string::npos) << trace;

    const auto boss = BossFrames(frames);
    if (!GetParam().debugInfo) {
        // The symbol table still names the function; no lines, no inlined calls.
        EXPECT_EQ(innermost.function, "faulty::Sweep(Boss*)") << trace;
        EXPECT_EQ(innermost.file, "");
        EXPECT_EQ(boss.back().first, "DLL_Update(Boss*, Player*)") << trace;
        const std::string expected = std::string("in faulty::Sweep() (") + GetParam().library + "+0x";
        EXPECT_EQ(BacktraceSummary(frames).rfind(expected, 0), 0u) << BacktraceSummary(frames);
        return;
    }
    EXPECT_EQ(BaseName(firstInBoss->file), "fault_boss.cpp");
    if (GetParam().fault == Fault::Abort) {
        const std::vector<std::pair<std::string, int>> expected = {
            {"faulty::GiveUp()", OnlyMarkedLine("ABORT-CALL")},
            {"DLL_Update(Boss*, Player*)", OnlyMarkedLine("GIVEUP-CALL")},
        };
        EXPECT_EQ(boss, expected) << trace;
        EXPECT_NE(innermost.module.find("libc.so"), std::string::npos) << trace;
        EXPECT_EQ(BacktraceSummary(frames),
                  "in fault_boss.cpp:" + std::to_string(expected[0].second) + " faulty::GiveUp()");
        return;
    }
    if (GetParam().fault == Fault::Hang) {
        const std::vector<int> spinLines = MarkedLines(FAULT_BOSS_SOURCE, "SPIN-LINE");
        ASSERT_EQ(boss.size(), 2u) << trace;
        EXPECT_EQ(boss[0].first, "faulty::Spin()");
        EXPECT_NE(std::find(spinLines.begin(), spinLines.end(), boss[0].second), spinLines.end())
            << trace;
        EXPECT_EQ(boss[1], std::make_pair(std::string("DLL_Update(Boss*, Player*)"),
                                          OnlyMarkedLine("SPIN-CALL")));
        EXPECT_EQ(BacktraceSummary(frames),
                  "in fault_boss.cpp:" + std::to_string(boss[0].second) + " faulty::Spin()");
        return;
    }
    // StoreAngle is always inlined: it is a frame of its own, sharing Sweep's pc.
    const std::vector<std::pair<std::string, int>> expected = {
        {"faulty::StoreAngle(int)", OnlyMarkedLine("FAULT-LINE")},
        {"faulty::Sweep(Boss*)", OnlyMarkedLine("STORE-CALL")},
        {"DLL_Update(Boss*, Player*)", OnlyMarkedLine("SWEEP-CALL")},
    };
    EXPECT_EQ(boss, expected) << trace;
    EXPECT_TRUE(frames[0].inlined);
    EXPECT_FALSE(frames[1].inlined);
    EXPECT_EQ(frames[0].pc, frames[1].pc);
    EXPECT_EQ(BacktraceSummary(frames),
              "in fault_boss.cpp:" + std::to_string(expected[0].second) + " faulty::StoreAngle()");
}

// The fallback for a host whose memory cannot be read: the return addresses
// its handler collected with backtrace() name the same boss frames.
TEST_P(FaultBacktrace, SymbolizesTheHandlersOwnBacktraceAlike) {
    std::string error;
    const std::vector<CodeFrame> unwound =
        UnwindProcess(host_.pid, host_.capture->regs, boss_, 64, &error);
    ASSERT_EQ(error, "");
    const std::vector<std::uint64_t> pcs(host_.capture->pcs,
                                         host_.capture->pcs + host_.capture->pcCount);
    const std::vector<CodeFrame> symbolized =
        SymbolizeAddresses(host_.pid, pcs, boss_, ThreadPc(host_.capture->regs), &error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(symbolized.empty());
    // The handler's own frames and the signal trampoline are dropped.
    EXPECT_EQ(symbolized.front().pc, ThreadPc(host_.capture->regs)) << Describe(symbolized);
    EXPECT_EQ(BossFrames(symbolized), BossFrames(unwound)) << Describe(symbolized);
    EXPECT_EQ(BacktraceSummary(symbolized), BacktraceSummary(unwound));
}

INSTANTIATE_TEST_SUITE_P(Bosses, FaultBacktrace,
                         testing::Values(FaultCase{"fault_boss_crash_o0.so", Fault::Crash, true},
                                         FaultCase{"fault_boss_crash_o2.so", Fault::Crash, true},
                                         FaultCase{"fault_boss_crash_nodebug.so", Fault::Crash, false},
                                         FaultCase{"fault_boss_hang_o0.so", Fault::Hang, true},
                                         FaultCase{"fault_boss_hang_o2.so", Fault::Hang, true},
                                         FaultCase{"fault_boss_abort_o2.so", Fault::Abort, true}),
                         PrintCase);

TEST(Backtrace, AGoneProcessIsAnErrorNotACrash) {
    ThreadRegisters regs{};
    regs.captured = 1;
    BossImage boss{-1, "/memfd:veldrake-boss (deleted)", "Boss.so"};
    std::string error;
    // Pid 0x7ffffff0 is above any pid the kernel hands out by default.
    const std::vector<CodeFrame> frames = UnwindProcess(0x7ffffff0, regs, boss, 64, &error);
    EXPECT_TRUE(frames.empty());
    EXPECT_NE(error.find("cannot read the modules of process"), std::string::npos) << error;
}

TEST(Backtrace, NoRegistersIsAnError) {
    ThreadRegisters regs{};
    BossImage boss{-1, "", "Boss.so"};
    std::string error;
    EXPECT_TRUE(UnwindProcess(1, regs, boss, 64, &error).empty());
    EXPECT_EQ(error, "the host left no registers to unwind from");
}

TEST(Backtrace, ShortFunctionNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sweep(Boss*)", "Sweep()"},
        {"faulty::Pool::Fire(int) const", "faulty::Pool::Fire()"},
        {"faulty::Sweep(Boss*) [clone .cold]", "faulty::Sweep()"},
        {"Apply(void (*)(int), int)", "Apply()"},
        {"std::vector<int, std::allocator<int> >::push_back(int&&)",
         "std::vector<int, std::allocator<int> >::push_back()"},
        {"(anonymous namespace)::Tick(int)", "Tick()"},
        {"main", "main"},
        {"", ""},
    };
    for (const auto& [demangled, expected] : cases)
        EXPECT_EQ(ShortFunctionName(demangled), expected) << demangled;
}

TEST(Backtrace, SummaryNamesTheInnermostBossFrame) {
    CodeFrame libc;
    libc.function = "abort";
    libc.module = "libc.so.6";
    libc.moduleAddress = 0x2553f;
    CodeFrame boss;
    boss.function = "Sweep(Boss*)";
    boss.file = "/src/boss/boss.cpp";
    boss.line = 88;
    boss.module = "Boss.so";
    boss.inBoss = true;
    CodeFrame stripped = boss;
    stripped.file.clear();
    stripped.line = 0;
    stripped.moduleAddress = 0x1139;
    CodeFrame unknown;
    unknown.pc = 0xdead;

    EXPECT_EQ(BacktraceSummary({libc, boss}), "in boss.cpp:88 Sweep()");
    EXPECT_EQ(BacktraceSummary({libc}), "in abort() (libc.so.6)");
    EXPECT_EQ(BacktraceSummary({stripped}), "in Sweep() (Boss.so+0x1139)");
    EXPECT_EQ(BacktraceSummary({unknown}), "at 0xdead");
    EXPECT_EQ(BacktraceSummary({}), "");
}

// What a report prints of a stack: the plug-in's frames, one line for the
// lab's under them, a recursion folded into one line with its count.
TEST(Backtrace, ReportsThePluginsFramesAndFoldsTheRest) {
    const auto frame = [](const char* function, const char* file, int line, bool inBoss) {
        CodeFrame f;
        f.function = function;
        f.file = file;
        f.line = line;
        f.module = inBoss ? "Stack.so" : "veldrake-lab";
        f.inBoss = inBoss;
        return f;
    };
    const CodeFrame abort = frame("abort", "", 0, false);
    const CodeFrame raise = frame("raise", "", 0, false);
    const CodeFrame recurse = frame("Recurse(int)", "/src/Stack.cpp", 282, true);
    const CodeFrame update = frame("DLL_Update(Boss*, Player*)", "/src/Stack.cpp", 300, true);
    const CodeFrame dispatch = frame("CallUpdate()", "/lab/boss_dispatch.cpp", 40, false);
    const CodeFrame main = frame("main", "/lab/main.cpp", 12, false);
    struct Case {
        const char* name;
        std::vector<CodeFrame> frames;
        bool fromBoss;
        std::vector<std::string> lines;
    };
    std::vector<CodeFrame> deep = {recurse};
    for (int i = 0; i < 252; ++i) deep.push_back(recurse);
    deep.push_back(update);
    for (int i = 0; i < 14; ++i) deep.push_back(i % 2 ? dispatch : main);
    const Case cases[] = {
        {"recursion",
         deep,
         false,
         {"Recurse(int) at Stack.cpp:282 (Stack.so), 253 times", "DLL_Update(Boss*, Player*) at Stack.cpp:300 (Stack.so)",
          "... 14 frames in the lab"}},
        {"abort in the plug-in",
         {abort, update, dispatch, main},
         false,
         {"abort (veldrake-lab+0x0)", "DLL_Update(Boss*, Player*) at Stack.cpp:300 (Stack.so)", "... 2 frames in the lab"}},
        {"an exit the host caught", {raise, update, dispatch}, true,
         {"DLL_Update(Boss*, Player*) at Stack.cpp:300 (Stack.so)", "... 1 frame in the lab"}},
        {"no frame of the plug-in", {dispatch, main}, false,
         {"CallUpdate() at boss_dispatch.cpp:40 (veldrake-lab)", "main at main.cpp:12 (veldrake-lab)"}},
        {"nothing", {}, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportBacktrace(c.frames, c.fromBoss), c.lines) << c.name;
}

}  // namespace
