// `veldrake-lab difficulty` on a boss whose phases' figures are known: its
// rows, the bounds that fail it, the same bytes however many workers, and
// the files each phase writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/engine/recording.h"
#include "tests/lab/lab_fixture.h"

namespace {

class DifficultyCommandTest : public LabProgramTest {
protected:
    nlohmann::json Json(const LabRun& run) {
        const auto json = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << run.out << run.err;
        return json;
    }

    std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The phased boss over its three phases (frames 1-99, 100-199, 200-330).
    std::string Phased(const std::string& variant, const std::string& extra) {
        return "difficulty '" + LabPlugin(variant) + "' --phases g_phase --frames 330 --out '" + Path("out") + "' " + extra;
    }
};

}  // namespace

TEST_F(DifficultyCommandTest, EachPhaseHasItsRow) {
    const LabRun run = Lab(Phased("lab_phased", "--json"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json report = Json(run);
    EXPECT_TRUE(report["passed"].get<bool>());
    EXPECT_EQ(report["phases_from"], "from the changes of g_phase");
    const nlohmann::json& phases = report["phases"];
    ASSERT_EQ(phases.size(), 3u);
    const int first[] = {1, 100, 200};
    const int last[] = {99, 199, 330};
    for (int i = 0; i < 3; ++i) {
        const nlohmann::json& row = phases[static_cast<std::size_t>(i)];
        SCOPED_TRACE("phase " + std::to_string(i + 1));
        EXPECT_EQ(row["phase"], i + 1);
        EXPECT_EQ(row["value"], i + 1);
        EXPECT_EQ(row["first_frame"], first[i]);
        EXPECT_EQ(row["last_frame"], last[i]);
        EXPECT_TRUE(row["dodgeable"].get<bool>());
        // None of it looks at the player: every answer is the sweep's, and a
        // path found is shown, not proved.
        EXPECT_EQ(row["method"], "exact");
        EXPECT_FALSE(row["proved"].get<bool>());
        EXPECT_TRUE(row["look_ahead"]["exact"].get<bool>());
        EXPECT_TRUE(row["breaks"].empty());
        // The path runs from frame 0 to the phase's end, and verifies.
        const std::string path = row["path"];
        Recording recording;
        std::string error;
        ASSERT_TRUE(ReadRecording(path, &recording, &error)) << error;
        EXPECT_EQ(recording.input.size(), static_cast<std::size_t>(last[i]));
        EXPECT_EQ(Lab("verify '" + path + "' '" + LabPlugin("lab_phased") + "'").status, 0);
        EXPECT_TRUE(std::filesystem::exists(row["picture"].get<std::string>()));
    }
    // Nothing fires in the first; the second's column must be seen 12 frames
    // ahead and is exactly one hit box wide; the third's gap leaves 8 px.
    EXPECT_EQ(phases[0]["clearance_px"], 64);
    EXPECT_TRUE(phases[0]["clearance_frame"].is_null());
    EXPECT_EQ(phases[0]["shots_in_play"]["most"], 0);
    EXPECT_NEAR(phases[1]["look_ahead"]["horizon"].get<int>(), 12, 1);
    EXPECT_EQ(phases[1]["clearance_px"], 0);
    EXPECT_EQ(phases[1]["room_least_frame"], 180);
    EXPECT_EQ(phases[2]["clearance_px"], 8);

    // The table says the same.
    const LabRun text = Lab(Phased("lab_phased", ""));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "phases    3, from the changes of g_phase")) << text.out;
    EXPECT_TRUE(Contains(text.out, "2      100\u2013199  2      exact")) << text.out;
    EXPECT_TRUE(Contains(text.out, "passed    every phase dodgeable and within the bounds")) << text.out;
}

TEST_F(DifficultyCommandTest, APhaseThatBreaksABoundFailsWithItsRow) {
    struct Case {
        const char* boss;
        std::string bounds;
        std::vector<int> breaking;  // the phases that break
        const char* why;            // in the line of the first
    };
    const Case cases[] = {
        {"lab_phased", "--max-horizon 40", {}, ""},
        {"lab_phased", "--max-horizon 8", {2, 3}, "needs a look-ahead of"},
        {"lab_phased", "--min-clearance 4", {2}, "clearance 0 px at frame"},
        {"lab_phased_tight", "--min-clearance 4 --max-horizon 40", {2, 3}, "less than --min-clearance 4"},
        {"lab_phased", "--min-room 1", {2}, "least room 0.6 % at frame 180, less than --min-room 1"},
        // Not dodgeable fails with no bound at all.
        {"lab_phased_closed", "", {3}, "not dodgeable from frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.boss) + " " + c.bounds);
        const LabRun run = Lab(Phased(c.boss, "--json " + c.bounds));
        ASSERT_EQ(run.status, c.breaking.empty() ? 0 : 1) << run.out << run.err;
        const nlohmann::json report = Json(run);
        std::vector<int> breaking;
        for (const nlohmann::json& row : report["phases"]) {
            if (!row["breaks"].empty()) breaking.push_back(row["phase"].get<int>());
        }
        EXPECT_EQ(breaking, c.breaking);
        EXPECT_EQ(report["passed"].get<bool>(), c.breaking.empty());
        if (c.breaking.empty()) continue;
        const LabRun text = Lab(Phased(c.boss, c.bounds));
        EXPECT_EQ(text.status, 1);
        const std::string line = "breaks    phase " + std::to_string(c.breaking.front()) + " (frames ";
        ASSERT_TRUE(Contains(text.out, line)) << text.out;
        const std::string rest = text.out.substr(text.out.find(line));
        EXPECT_TRUE(Contains(rest.substr(0, rest.find('\n')), c.why)) << text.out;
    }
}

TEST_F(DifficultyCommandTest, ThePhasesGivenAsFramesOrWorkedOnAtOnceGiveTheSameAnswer) {
    // One worker or three, the same bytes out and in the files.
    const std::string args = "difficulty '" + LabPlugin("lab_phased") + "' --phase-frames 0,99,199 --frames 330 --json --out '" +
                             Path("out") + "'";
    const LabRun one = Lab(args + " --jobs 1");
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string picture = Bytes(Path("out/phase-3.png"));
    const std::string path = Bytes(Path("out/phase-3.vrec"));
    std::filesystem::remove_all(Path("out"));
    const LabRun three = Lab(args + " --jobs 3");
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(one.out, three.out);
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(picture == Bytes(Path("out/phase-3.png")));
    EXPECT_TRUE(path == Bytes(Path("out/phase-3.vrec")));

    // The frames the watched phase changes at give the same rows.
    nlohmann::json byFrames = Json(one)["phases"];
    nlohmann::json byWatch = Json(Lab(Phased("lab_phased", "--json")))["phases"];
    for (auto* rows : {&byFrames, &byWatch}) {
        for (nlohmann::json& row : *rows) row.erase("value");
    }
    EXPECT_EQ(byFrames, byWatch);
}

TEST_F(DifficultyCommandTest, TheSampleBossesFirstPhasesAreDodgeable) {
    // Its entry and its aimed volleys, the player firing. The entry fires
    // nothing: the boss takes the player's shots, but no shot of its own
    // answers them, so the sweep settles it. The volleys aim at the player:
    // the search and the planner on forks of the host.
    const LabRun run = Lab("difficulty '" + std::string(LAB_SAMPLE_BOSS) + "' --phase-frames 0,68 --frames 338 --json --out '" +
                           Path("q") + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json report = Json(run);
    ASSERT_EQ(report["phases"].size(), 2u);
    for (const nlohmann::json& row : report["phases"]) {
        EXPECT_TRUE(row["dodgeable"].get<bool>());
        EXPECT_EQ(row["look_ahead"]["exact"].get<bool>(), row["phase"] == 1) << row["phase"];
        EXPECT_FALSE(row["look_ahead"]["horizon"].is_null());
        EXPECT_EQ(Lab("verify '" + row["path"].get<std::string>() + "' '" + LAB_SAMPLE_BOSS + "'").status, 0);
    }
    EXPECT_GT(report["phases"][1]["shots_in_play"]["most"].get<int>(), 0);
}

TEST_F(DifficultyCommandTest, BadInputAndBrokenBossesGetTheirOwnStatus) {
    const std::string boss = LabPlugin("lab_phased");
    struct Case {
        std::string arguments;
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"difficulty '" + boss + "' --phases no_such_variable --frames 100", 2, "no_such_variable"},
        {"difficulty '" + boss + "' --phase-frames 0,400 --frames 330", 2, "--phase-frames 400"},
        {"difficulty '" + boss + "' --phases g_phase --phase-frames 0,100", 2, "--phases"},
        {"difficulty '" + boss + "' --input '" + Path("none.vrec") + "'", 2, "none.vrec"},
        {"difficulty '" + boss + "' --out '" + Path("no/such/folder") + "'", 2, "no/such/folder"},
        {"difficulty '" + boss + "' --jobs 0", 2, "--jobs"},
        {"difficulty '" + LabPlugin("lab_null_boss") + "' --out '" + Path("n") + "'", 3, "DLL_Create returned no boss"},
    };
    for (const Case& c : cases) {
        const LabRun run = Lab(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.expected)) << c.arguments << "\n" << run.err;
        EXPECT_EQ(Lines(run.err), 1) << c.arguments << "\n" << run.err;
    }
    // A plug-in that crashes in a phase's dodge: its crash report and 4.
    const LabRun crash = Lab("difficulty '" + LabPlugin("lab_boss_crashing") + "' --frames 200 --out '" + Path("c") + "'");
    EXPECT_EQ(crash.status, 4) << crash.err;
    EXPECT_TRUE(Contains(crash.err, "crash")) << crash.err;
}
