// `run --watch` and `--watch-csv` on a boss whose own state follows known
// rules frame by frame (tests/lab/debug/plugins/watch_boss.cpp, built -O2
// -g): the values the plug-in host reads after every frame are the boss's.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/lab/lab_fixture.h"

namespace {

struct WatchRule {
    const char* name;
    double (*value)(int frame);  // after `frame` DLL_Update calls; NaN: unreadable
};

const WatchRule kRules[] = {
    {"g_frames", [](int f) { return double(f); }},
    {"quorvane::g_state.timer", [](int f) { return 100.0 - f; }},
    {"quorvane::g_state.phase", [](int f) { return double((f + 1) % 3); }},
    {"pool.shots[3].x", [](int f) { return f * 1000.0; }},
    {"Sweep()::angle", [](int f) { return 10.0 + 7.0 * f; }},
    {"g_flags.level", [](int f) { return double(f % 16 - 8); }},
    {"g_short", [](int f) { return double(static_cast<short>(-300 - 1000 * f)); }},
    {"g_angle", [](int f) { return f * 0.1; }},
    {"g_boss->active", [](int) { return 1.0; }},
    {"g_freed[0]", [](int) { return std::nan(""); }},
};

std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.push_back("");
    return cells;
}

class WatchRunTest : public LabProgramTest {};

TEST_F(WatchRunTest, EveryFrameOfTheCsvHoldsTheBossesOwnValues) {
    std::string names;
    for (const WatchRule& rule : kRules) names += std::string(names.empty() ? "" : ",") + rule.name;
    const LabRun run = Lab(std::string("run '") + LAB_WATCH_BOSS + "' --frames 40 --no-draw --watch '" + names +
                           "' --watch-csv '" + Path("watch.csv") + "' --json");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream csv(ReadText(Path("watch.csv")));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "frame," + names);
    for (int frame = 1; frame <= 40; ++frame) {
        ASSERT_TRUE(std::getline(csv, line)) << "frame " << frame;
        const std::vector<std::string> cells = SplitCsvLine(line);
        ASSERT_EQ(cells.size(), std::size(kRules) + 1) << line;
        EXPECT_EQ(cells[0], std::to_string(frame));
        for (std::size_t i = 0; i < std::size(kRules); ++i) {
            const double expected = kRules[i].value(frame);
            if (std::isnan(expected)) {
                EXPECT_EQ(cells[i + 1], "") << kRules[i].name << " at frame " << frame;
            } else {
                EXPECT_NEAR(std::stod(cells[i + 1]), expected, 1e-9) << kRules[i].name << " at frame " << frame;
            }
        }
    }
    // The summary's values are those of the last frame.
    const nlohmann::json result = nlohmann::json::parse(run.out);
    EXPECT_EQ(result["watch"]["g_frames"], 40.0);
    EXPECT_EQ(result["watch"]["quorvane::g_state.timer"], 60.0);
    EXPECT_TRUE(result["watch"]["g_freed[0]"].is_null());
}

TEST_F(WatchRunTest, NamesThatCannotBeWatchedGetOneLine) {
    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {std::string("'") + LAB_WATCH_BOSS_STRIPPED + "' --watch g_frames", "built without debug information"},
        {std::string("'") + LAB_WATCH_BOSS + "' --watch g_framez", "no variable named 'g_framez'"},
        {std::string("'") + LAB_WATCH_BOSS + "' --watch pool --watch-csv '" + Path("x.csv") + "'",
         "--watch-csv holds numbers"},
        {std::string("'") + LAB_WATCH_BOSS + "' --watch-csv '" + Path("x.csv") + "'", "--watch-csv needs --watch"},
    };
    for (const Case& c : cases) {
        const LabRun run = Lab("run " + c.arguments + " --frames 10 --no-draw");
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << c.arguments << "\n" << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(Path("x.csv")));
    }
}

// A boss of the template's shape: its state behind the Boss*, read through
// the root `boss`. The CSV is written when the plug-in fails too, its last
// row the failing frame as the plug-in left it; the JSON holds integers
// exactly, past what a double holds.
TEST_F(WatchRunTest, TheBossesOwnStructIsWatchedToTheFrameItFailedIn) {
    const LabRun run = Lab("run '" + LabPlugin("lab_trial_crash") + "' --no-draw --watch boss.frame,boss.phase --watch-csv '" +
                           Path("crash.csv") + "'");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(Contains(run.err, "at frame 600 (segmentation fault")) << run.err;
    std::istringstream csv(ReadText(Path("crash.csv")));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line)) << run.err;
    EXPECT_EQ(line, "frame,boss.frame,boss.phase");
    int rows = 0;
    std::vector<std::string> last;
    while (std::getline(csv, line)) {
        last = SplitCsvLine(line);
        ++rows;
        ASSERT_EQ(last.size(), 3u) << line;
        EXPECT_EQ(last[0], std::to_string(rows));
        EXPECT_EQ(std::stoi(last[1]), rows) << "the boss's own frame counter agrees with the lab's frame";
    }
    EXPECT_EQ(rows, 600) << "the rows up to the failing frame";
    // Frame 600 failed before it moved on to phase 0: as the plug-in left it.
    EXPECT_EQ(last[2], "3");

    const LabRun json = Lab("run '" + LabPlugin("lab_trial_plain") + "' --frames 20 --no-draw --json "
                            "--watch boss.counter,boss.frame,player.x,boss.boss.x");
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json result = nlohmann::json::parse(json.out);
    ASSERT_TRUE(result["watch"]["boss.counter"].is_number_integer()) << json.out;
    EXPECT_EQ(result["watch"]["boss.counter"].get<std::int64_t>(), 9007199254740993LL + 20);
    EXPECT_EQ(result["watch"]["boss.frame"], 20);
    EXPECT_TRUE(result["watch"]["player.x"].is_number_integer());
    EXPECT_TRUE(Contains(json.out, "\"boss.counter\": 9007199254741013")) << json.out;
}

}  // namespace
