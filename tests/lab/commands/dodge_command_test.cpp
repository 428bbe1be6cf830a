// `veldrake-lab dodge` on bosses whose answers are known, each answer held
// to the rule itself: the path it writes is replayed by `run` and `verify`
// and its hits counted, never compared with a stored output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/engine/recording.h"
#include "sim/pad.h"
#include "tests/lab/lab_fixture.h"

namespace {

class DodgeCommandTest : public LabProgramTest {
protected:
    nlohmann::json Json(const LabRun& run) {
        const auto json = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << run.out << run.err;
        return json;
    }

    // Hits on the player when the recording's input is played for `frames`
    // frames (its whole length when 0).
    int HitsReplaying(const std::string& boss, const std::string& recording, int frames = 0) {
        const std::string limit = frames > 0 ? " --frames " + std::to_string(frames) : "";
        const LabRun run = Lab("run '" + boss + "' --no-draw --json --input '" + recording + "'" + limit);
        EXPECT_EQ(run.status, 0) << run.err;
        return Json(run)["hits_on_player"].get<int>();
    }

    void ExpectVerifies(const std::string& boss, const std::string& recording) {
        const LabRun run = Lab("verify '" + recording + "' '" + boss + "'");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }

    Recording Read(const std::string& path) {
        Recording recording;
        std::string error;
        EXPECT_TRUE(ReadRecording(path, &recording, &error)) << error;
        return recording;
    }

    // A dodgeable answer: its path runs `frames` frames after `from` with
    // no hit, and verify passes it.
    void ExpectNoHitPath(const std::string& boss, const nlohmann::json& answer, int from, int frames) {
        EXPECT_TRUE(answer["dodgeable"].get<bool>());
        EXPECT_TRUE(answer["first_unavoidable_frame"].is_null());
        const std::string path = answer["path"];
        EXPECT_EQ(Read(path).input.size(), static_cast<std::size_t>(from + frames));
        ExpectVerifies(boss, path);
        EXPECT_EQ(HitsReplaying(boss, path) - (from > 0 ? HitsReplaying(boss, path, from) : 0), 0);
    }

    // A not-dodgeable answer: its best path is not hit before the frame it
    // names and is hit there.
    void ExpectHitAt(const std::string& boss, const nlohmann::json& answer, int from) {
        EXPECT_FALSE(answer["dodgeable"].get<bool>());
        const int frame = answer["first_unavoidable_frame"];
        const std::string path = answer["path"];
        EXPECT_EQ(Read(path).input.size(), static_cast<std::size_t>(frame));
        ExpectVerifies(boss, path);
        const int before = from > 0 ? HitsReplaying(boss, path, from) : 0;
        if (frame - 1 > from) {
            EXPECT_EQ(HitsReplaying(boss, path, frame - 1), before);
        }
        EXPECT_GT(HitsReplaying(boss, path), before);
        EXPECT_TRUE(std::filesystem::exists(answer["picture"].get<std::string>()));
    }
};

}  // namespace

TEST_F(DodgeCommandTest, AWallWithNoGapIsProvedUnavoidableAtTheFrameItCloses) {
    const std::string boss = LabPlugin("lab_dodge_wall");
    const LabRun run = Lab("dodge '" + boss + "' --frames 400 --json --out '" + Path("wall.vrec") + "'");
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_TRUE(answer["proved"].get<bool>());
    EXPECT_EQ(answer["method"], "exact");
    // The wall reaches the lowest row the player can stand on at frame 300.
    EXPECT_EQ(answer["first_unavoidable_frame"], 300);
    EXPECT_EQ(answer["picture"], Path("wall.png"));
    ExpectHitAt(boss, answer, 0);

    // Started later, from a recording, the same frame is the answer and the
    // path carries the recording's input before it.
    const std::string start = Path("start.vrec");
    ASSERT_EQ(Lab("run '" + boss + "' --frames 120 --record '" + start + "'").status, 0);
    const LabRun later =
        Lab("dodge '" + boss + "' --from '" + start + "' --at 100 --json --out '" + Path("later.vrec") + "'");
    ASSERT_EQ(later.status, 1) << later.out << later.err;
    const nlohmann::json laterAnswer = Json(later);
    EXPECT_EQ(laterAnswer["from_frame"], 100);
    EXPECT_EQ(laterAnswer["first_unavoidable_frame"], 300);
    EXPECT_TRUE(laterAnswer["proved"].get<bool>());
    const Recording prefix = Read(start);
    const Recording path = Read(Path("later.vrec"));
    ASSERT_GE(path.input.size(), 100u);
    EXPECT_TRUE(std::equal(prefix.input.begin(), prefix.input.begin() + 100, path.input.begin()));
    ExpectHitAt(boss, laterAnswer, 100);
}

TEST_F(DodgeCommandTest, AOneShipGapReachedWithAHalfSpeedStepIsDodgeable) {
    const std::string boss = LabPlugin("lab_dodge_wall_gap");
    const LabRun run = Lab("dodge '" + boss + "' --frames 400 --out '" + Path("gap.vrec") + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "dodgeable: a path with no hit for frames 1\u2013400")) << run.out;
    EXPECT_TRUE(Contains(run.out, "exact sweep")) << run.out;
    const LabRun json = Lab("dodge '" + boss + "' --frames 400 --json --out '" + Path("gap.vrec") + "'");
    ExpectNoHitPath(boss, Json(json), 0, 400);
    // Found by the exact sweep, but a path is shown, not proved.
    EXPECT_EQ(Json(json)["method"], "exact");
    EXPECT_FALSE(Json(json)["proved"].get<bool>());
    // The gap lies an odd number of half steps to the side: no path of
    // full-speed steps alone reaches it.
    const Recording path = Read(Path("gap.vrec"));
    const bool halfSpeedSideways = std::any_of(path.input.begin(), path.input.end(), [](std::uint8_t pad) {
        return (pad & PadSlow) != 0 && (pad & (PadLeft | PadRight)) != 0;
    });
    EXPECT_TRUE(halfSpeedSideways);
}

// With fire on the player's shots hit the boss, and a boss that counts
// them differs from probe to probe; its shots do not, and they are all
// that can hit the player: still the exact sweep, still proved.
TEST_F(DodgeCommandTest, ABossThatTakesDamageButFiresTheSameIsStillProved) {
    const std::string boss = LabPlugin("lab_dodge_wall_hp");
    const LabRun run = Lab("dodge '" + boss + "' --frames 400 --fire on --budget 3 --json --out '" + Path("hp.vrec") + "'");
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_EQ(answer["method"], "exact");
    EXPECT_TRUE(answer["proved"].get<bool>());
    EXPECT_EQ(answer["first_unavoidable_frame"], 300);
    // The probes crossing under the boss hit it from frame 35 on; its shots
    // agree all the way.
    EXPECT_EQ(answer["player_independent_until"], 400);
}

TEST_F(DodgeCommandTest, AnAimedStreamIsBeatenByTheSearchNotProved) {
    const std::string boss = LabPlugin("lab_dodge_stream");
    // Standing still is hit: the stream needs dodging.
    EXPECT_GT(Json(Lab("run '" + boss + "' --frames 240 --no-draw --json"))["hits_on_player"].get<int>(), 0);
    const LabRun run = Lab("dodge '" + boss + "' --frames 240 --budget 120 --json --out '" + Path("s.vrec") + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_FALSE(answer["proved"].get<bool>());
    EXPECT_EQ(answer["method"], "search");
    EXPECT_FALSE(answer["search"]["cut_by_budget"].get<bool>());
    EXPECT_GT(answer["search"]["nodes"].get<int>(), 0);
    ExpectNoHitPath(boss, answer, 0, 240);
}

TEST_F(DodgeCommandTest, ABossThatAnswersOnlyWhereNoProbeWentIsNeverProved) {
    // The sweep finds the gap, but standing in line with it makes this boss
    // fill it: the path's own run shows the boss depends on the player, and
    // the answer comes from the search instead.
    const std::string boss = LabPlugin("lab_dodge_wall_guard");
    const LabRun run = Lab("dodge '" + boss + "' --frames 400 --budget 3 --json --out '" + Path("g.vrec") + "'");
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_FALSE(answer["proved"].get<bool>());
    EXPECT_EQ(answer["method"], "search");
    EXPECT_LT(answer["player_independent_until"].get<int>(), 400);
    ExpectHitAt(boss, answer, 0);
}

TEST_F(DodgeCommandTest, TheSampleBossesFirstPhaseHasAPath) {
    // Its entry and aimed volleys, with the player firing as in a fight.
    const LabRun run =
        Lab("dodge '" + std::string(LAB_SAMPLE_BOSS) + "' --frames 360 --budget 120 --json --out '" + Path("q.vrec") + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_FALSE(answer["proved"].get<bool>());
    ExpectNoHitPath(LAB_SAMPLE_BOSS, answer, 0, 360);
}

TEST_F(DodgeCommandTest, TwoRunsWriteTheSameBytes) {
    struct Case {
        const char* boss;
        const char* extra;
    };
    // The exact sweep (with its picture) and the search.
    const Case cases[] = {{"lab_dodge_wall", "--frames 400"},
                          {"lab_dodge_stream", "--frames 240 --budget 120"},
                          {"lab_dodge_stream", "--frames 240 --min-horizon --reaction 3"}};
    for (const Case& c : cases) {
        const std::string arguments =
            "dodge '" + LabPlugin(c.boss) + "' " + c.extra + " --json --out '" + Path("same.vrec") + "'";
        auto bytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        std::filesystem::remove(Path("same.png"));
        const LabRun first = Lab(arguments);
        const std::string recording = bytes(Path("same.vrec"));
        const std::string picture = bytes(Path("same.png"));
        std::filesystem::remove(Path("same.png"));
        const LabRun second = Lab(arguments);
        EXPECT_EQ(first.out, second.out) << c.boss;
        EXPECT_TRUE(recording == bytes(Path("same.vrec"))) << c.boss;
        EXPECT_TRUE(picture == bytes(Path("same.png"))) << c.boss;
    }
}

TEST_F(DodgeCommandTest, ABudgetThatCutsTheSearchSaysSo) {
    // No time at all: the answer is what the start plays on to, not proved,
    // and it says that it depends on the budget.
    const std::string boss = LabPlugin("lab_dodge_stream");
    const LabRun run = Lab("dodge '" + boss + "' --frames 240 --budget 0 --out '" + Path("cut.vrec") + "'");
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "(not found within the search)")) << run.out;
    EXPECT_TRUE(Contains(run.out, "this answer depends on the budget")) << run.out;
    const LabRun json = Lab("dodge '" + boss + "' --frames 240 --budget 0 --json --out '" + Path("cut.vrec") + "'");
    const nlohmann::json answer = Json(json);
    EXPECT_TRUE(answer["search"]["cut_by_budget"].get<bool>());
    ExpectHitAt(boss, answer, 0);
}

TEST_F(DodgeCommandTest, AOneShipGapOf24PixelsIsPassedWith8PixelsOfClearance) {
    // The bench's 8 px hit box centred in a 24 px gap between two shots.
    const std::string boss = LabPlugin("lab_dodge_wide_gap");
    const LabRun run = Lab("dodge '" + boss + "' --frames 400 --json --out '" + Path("wide.vrec") + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_EQ(answer["clearance_px"], 8);
    // The gap passes the player between the wall's appearance and the frame
    // it reaches the lowest row.
    EXPECT_GE(answer["clearance_frame"].get<int>(), 193);
    EXPECT_LE(answer["clearance_frame"].get<int>(), 300);
    ExpectNoHitPath(boss, answer, 0, 400);
    const LabRun text = Lab("dodge '" + boss + "' --frames 400 --out '" + Path("wide.vrec") + "'");
    EXPECT_TRUE(Contains(text.out, "clearance: 8 px at frame " + std::to_string(answer["clearance_frame"].get<int>())))
        << text.out;

    // Through the one-ship gap of the narrow wall no gap is left at all;
    // a path that is hit has no clearance.
    const nlohmann::json narrow =
        Json(Lab("dodge '" + LabPlugin("lab_dodge_wall_gap") + "' --frames 400 --json --out '" + Path("n.vrec") + "'"));
    EXPECT_EQ(narrow["clearance_px"], 0);
    const nlohmann::json wall =
        Json(Lab("dodge '" + LabPlugin("lab_dodge_wall") + "' --frames 400 --json --out '" + Path("w.vrec") + "'"));
    EXPECT_TRUE(wall["clearance_px"].is_null());
    EXPECT_TRUE(wall["clearance_frame"].is_null());
}

TEST_F(DodgeCommandTest, TheLeastLookAheadIsWhenTheGapMustBeSeen) {
    // The column opens at frame 200 and lies 11 (or 31) full steps away: a
    // planner must set off 10 (30) frames before, so it must know frame 200
    // by then; with a reaction of N frames, N frames sooner still.
    struct Case {
        const char* boss;
        int reaction;
        int least;
    };
    const Case cases[] = {{"lab_dodge_late_gap_10", 0, 10},  {"lab_dodge_late_gap_30", 0, 30},
                          {"lab_dodge_late_gap_10", 12, 22}, {"lab_dodge_late_gap_30", 15, 45},
                          {"lab_dodge_late_gap_10_right", 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.boss) + ", reaction " + std::to_string(c.reaction));
        const std::string boss = LabPlugin(c.boss);
        const std::string reaction = c.reaction > 0 ? " --reaction " + std::to_string(c.reaction) : "";
        const LabRun run =
            Lab("dodge '" + boss + "' --frames 260 --min-horizon --json" + reaction + " --out '" + Path("l.vrec") + "'");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const nlohmann::json answer = Json(run);
        const nlohmann::json& look = answer["look_ahead"];
        EXPECT_NEAR(look["horizon"].get<int>(), c.least, 1);
        EXPECT_EQ(look["reaction"], c.reaction);
        EXPECT_TRUE(look["exact"].get<bool>());
        EXPECT_EQ(answer["method"], "exact");
        EXPECT_FALSE(answer["proved"].get<bool>()) << "a path found is not proved";
        ExpectNoHitPath(boss, answer, 0, 260);
        // The horizon found gets through and one frame less does not.
        const int found = look["horizon"].get<int>();
        for (int horizon : {found, found - 1}) {
            const LabRun fixed = Lab("dodge '" + boss + "' --frames 260 --horizon " + std::to_string(horizon) + reaction +
                                     " --json --out '" + Path("h.vrec") + "'");
            EXPECT_EQ(fixed.status, horizon == found ? 0 : 1) << horizon << "\n" << fixed.out << fixed.err;
            const nlohmann::json fixedAnswer = Json(fixed);
            EXPECT_EQ(fixedAnswer["look_ahead"]["through"].get<bool>(), horizon == found);
            if (horizon < found) ExpectHitAt(boss, fixedAnswer, 0);
        }
    }
    const LabRun text = Lab("dodge '" + LabPlugin("lab_dodge_late_gap_10") + "' --frames 260 --min-horizon --reaction 12 --out '" +
                            Path("t.vrec") + "'");
    EXPECT_TRUE(Contains(text.out, "needs a look-ahead of 22 frames (0.37 s) with a reaction of 12 frames\n")) << text.out;
}

TEST_F(DodgeCommandTest, APlannerMovesAlikeWhereTheFightsItKnowsOfAreAlike) {
    // The two late gaps differ only from frame 200 on, to the left and to
    // the right: a planner that knows 25 frames ahead must do the same up to
    // frame 175, and later set off each its own way.
    auto path = [&](const char* boss) {
        const LabRun run = Lab("dodge '" + LabPlugin(boss) + "' --frames 260 --horizon 25 --out '" + Path(std::string(boss) + ".vrec") + "'");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return Read(Path(std::string(boss) + ".vrec")).input;
    };
    const std::vector<std::uint8_t> left = path("lab_dodge_late_gap_10");
    const std::vector<std::uint8_t> right = path("lab_dodge_late_gap_10_right");
    ASSERT_EQ(left.size(), 260u);
    ASSERT_EQ(right.size(), 260u);
    const auto differ = std::mismatch(left.begin(), left.end(), right.begin());
    ASSERT_NE(differ.first, left.end());
    EXPECT_GE(differ.first - left.begin() + 1, 176);
    // Nothing reached it before: it stood still, firing.
    EXPECT_TRUE(std::all_of(left.begin(), differ.first, [](std::uint8_t pad) { return pad == PadFire; }));
}

TEST_F(DodgeCommandTest, RoomFallsAsTheColumnsCloseIn) {
    // Columns at the playfield's sides move in a pixel a frame from frame
    // 120 to 240: a frame's room is every row of the positions between them.
    const std::string boss = LabPlugin("lab_dodge_narrowing");
    const std::string csv = Path("room.csv");
    const LabRun run = Lab("dodge '" + boss + "' --frames 300 --json --room-csv '" + csv + "' --out '" + Path("r.vrec") + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json answer = Json(run);
    EXPECT_EQ(answer["room_least_frame"], 240);
    EXPECT_EQ(answer["room_csv"], csv);
    // The lattice through the start (320000, 240000): x 32000 to 384000, y
    // 16000 to 432000, 2000 apart.
    constexpr int kColumns = 177;
    constexpr int kRows = 209;
    auto between = [](int frame) {
        const int moved = std::clamp(frame - 120, 0, 120) * 1000;
        // Clear of a column's hit box (centre +- 3000): x + 12000 >= left
        // column's right side, x + 20000 <= right column's left side.
        const int low = std::max(32000 + moved + 3000 - 12000, 32000);
        const int high = std::min(416000 - moved - 3000 - 20000, 384000);
        return (high - high % 2000 - (low + 1999) / 2000 * 2000) / 2000 + 1;
    };
    std::istringstream lines(ReadText(csv));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "frame,room_percent,positions,narrowest");
    int frames = 0;
    int before = kColumns * kRows;
    while (std::getline(lines, line)) {
        int frame = 0;
        double percent = 0;
        int positions = 0;
        int narrowest = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%d,%d", &frame, &percent, &positions, &narrowest), 4) << line;
        ++frames;
        EXPECT_EQ(frame, frames);
        EXPECT_EQ(positions, between(frame) * kRows) << "frame " << frame;
        EXPECT_NEAR(percent, 100.0 * positions / (kColumns * kRows), 0.001);
        EXPECT_EQ(narrowest, frame >= 240 ? 1 : 0) << "frame " << frame;
        EXPECT_LE(positions, before);
        before = positions;
    }
    EXPECT_EQ(frames, 300);
}

TEST_F(DodgeCommandTest, BadInputAndBrokenBossesGetTheirOwnStatus) {
    const std::string boss = LabPlugin("lab_dodge_wall");
    const std::string start = Path("start.vrec");
    ASSERT_EQ(Lab("run '" + boss + "' --frames 50 --record '" + start + "'").status, 0);
    struct Case {
        std::string arguments;
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"dodge '" + boss + "' --from '" + Path("none.vrec") + "' --at 10", 2, "none.vrec"},
        {"dodge '" + boss + "' --from '" + start + "' --at 51", 2, "holds 50 frames"},
        {"dodge '" + boss + "' --at 10", 2, "--at"},
        {"dodge '" + boss + "' --fire sometimes", 2, "--fire"},
        {"dodge '" + boss + "' --frames 0", 2, "--frames"},
        {"dodge '" + boss + "' --out '" + Path("no/such/folder/x.vrec") + "'", 2, "no/such/folder: no such folder"},
        {"dodge '" + boss + "' --room-csv '" + Path("no/such/room.csv") + "'", 2, "no/such: no such folder"},
        {"dodge '" + boss + "' --reaction 12", 2, "--reaction"},
        {"dodge '" + boss + "' --horizon 10 --min-horizon", 2, "--horizon"},
        {"dodge '" + boss + "' --horizon -1", 2, "--horizon"},
        {"dodge '" + LabPlugin("lab_null_boss") + "'", 3, "DLL_Create returned no boss"},
        {"dodge '" + LabPlugin("lab_missing_export") + "'", 3, "missing export"},
        {"dodge '" + Path("absent.so") + "'", 3, "absent.so"},
    };
    for (const Case& c : cases) {
        const LabRun run = Lab(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.expected)) << c.arguments << "\n" << run.err;
        EXPECT_EQ(Lines(run.err), 1) << c.arguments << "\n" << run.err;
    }
    // A plug-in that crashes while the dodge plays it: the crash report and 4.
    const LabRun crash = Lab("dodge '" + LabPlugin("lab_boss_crashing") + "' --frames 200");
    EXPECT_EQ(crash.status, 4) << crash.err;
    EXPECT_TRUE(Contains(crash.err, "crash")) << crash.err;
}
