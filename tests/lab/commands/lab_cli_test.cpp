// The veldrake-lab program as an author runs it: exit statuses, the lines it
// prints, its JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "lab/engine/recording.h"
#include "tests/lab/lab_fixture.h"

namespace {

class LabCliTest : public LabProgramTest {};

}  // namespace

TEST_F(LabCliTest, RunPrintsItsFiguresAsJson) {
    const LabRun run = Lab("run '" + LabPlugin("lab_boss_steady") + "' --frames 300 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    EXPECT_EQ(result["frames"], 300);
    EXPECT_EQ(result["drawn"], true);
    EXPECT_GT(result["frames_per_second"].get<double>(), 0.0);
    EXPECT_GE(result["dll_update_us"]["max"].get<double>(), result["dll_update_us"]["median"].get<double>());
    EXPECT_GT(result["most_boss_shots"].get<int>(), 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(result["image_problems"].is_null());
    // An image that does not load is said, where the bench stays silent.
    const LabRun bad = Lab("run '" + LabPlugin("lab_boss_bad_images") + "' --frames 10 --json");
    ASSERT_EQ(bad.status, 0) << bad.err;
    EXPECT_TRUE(Contains(nlohmann::json::parse(bad.out)["image_problems"].get<std::string>(),
                         "the boss image \"lab_no_such_image.png\" does not load: missing"))
        << bad.out;
    // Not a terminal: no progress line.
    EXPECT_FALSE(Contains(run.out, "\r"));
}

TEST_F(LabCliTest, RecordOnceThenVerifyPassesAndNamesTheFirstDifference) {
    const std::string recording = Path("fight.vrec");
    LabRun run = Lab("run '" + LabPlugin("lab_boss_steady") + "' --frames 1500 --no-draw --record '" +
                     recording + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "recording")) << run.out;

    LabRun verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_steady") + "'");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_TRUE(Contains(verify.out, "same: 1500 frames, all 25 checkpoints match")) << verify.out;

    // Without a boss named, verify takes the recorded file name beside the
    // recording.
    std::filesystem::copy_file(LabPlugin("lab_boss_steady"), Path("libBoss.so"));
    ASSERT_EQ(Lab("run '" + Path("libBoss.so") + "' --frames 200 --record '" + Path("beside.vrec") + "'").status, 0);
    verify = Lab("verify '" + Path("beside.vrec") + "'");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_FALSE(Contains(verify.out, "differs from the recorded one")) << verify.out;

    // The same input replayed again from the recording gives the same fight.
    run = Lab("run '" + LabPlugin("lab_boss_steady") + "' --input '" + recording + "' --record '" +
              Path("again.vrec") + "' --no-draw");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lab("verify '" + Path("again.vrec") + "' '" + LabPlugin("lab_boss_steady") + "'").status, 0);

    // A boss that goes wrong at frame 1234: the checkpoint at 1260 is the
    // first to differ, at shot 17's x, 26 frames of drift later.
    verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_diverging") + "'");
    EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
    EXPECT_TRUE(Contains(verify.out, "the boss file differs from the recorded one")) << verify.out;
    EXPECT_TRUE(Contains(verify.out, "differs: frame 1260: boss shots differ; boss shot 17 x: recorded "))
        << verify.out;
    const std::size_t recorded = verify.out.find("recorded ") + 9;
    const int was = std::atoi(verify.out.c_str() + recorded);
    EXPECT_TRUE(Contains(verify.out, "now " + std::to_string(was + 26000))) << verify.out;

    verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_diverging") + "' --json");
    EXPECT_EQ(verify.status, 1);
    const nlohmann::json result = nlohmann::json::parse(verify.out);
    EXPECT_EQ(result["same"], false);
    EXPECT_EQ(result["same_boss_file"], false);
    EXPECT_EQ(result["first_difference"]["frame"], 1260);
    EXPECT_EQ(result["first_difference"]["group"], "boss shots");
}

// A run longer than the chunks it is run in is handed its input a chunk
// ahead and lets go of what it has run: the recording it makes holds the
// same input and every checkpoint, and a replay from the whole input agrees.
TEST_F(LabCliTest, ALongRunKeepsItsInputInStepAcrossItsChunks) {
    Recording in;
    in.bossName = "lab_boss_steady";
    in.checkedFrames = 0;  // input only: --input reads nothing else
    for (int frame = 0; frame < 36000; ++frame) {
        // Left, right and still in stretches that do not line up with anything.
        const int stretch = (frame / 97) % 3;
        in.input.push_back(static_cast<std::uint8_t>(0x10 | (stretch == 0 ? 0x02 : stretch == 1 ? 0x04 : 0)));
    }
    std::string error;
    ASSERT_TRUE(WriteRecording(Path("moves.vrec"), in, &error)) << error;
    const LabRun run = Lab("run '" + LabPlugin("lab_boss_steady") + "' --input '" + Path("moves.vrec") +
                           "' --no-draw --record '" + Path("out.vrec") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    Recording out;
    ASSERT_TRUE(ReadRecording(Path("out.vrec"), &out, &error)) << error;
    EXPECT_TRUE(out.input == in.input);
    EXPECT_EQ(out.checkpoints.size(), 600u);
    const LabRun verify = Lab("verify '" + Path("out.vrec") + "' '" + LabPlugin("lab_boss_steady") + "'");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_TRUE(Contains(verify.out, "same: 36000 frames, all 600 checkpoints match")) << verify.out;
}

// A boss changed in two places: verify lists both, the boss before its
// shots, every differing field bounded; --all goes on to every checkpoint.
TEST_F(LabCliTest, VerifyListsEveryDifferenceBossFirst) {
    const std::string recording = Path("fight.vrec");
    ASSERT_EQ(Lab("run '" + LabPlugin("lab_boss_steady") + "' --frames 1500 --record '" + recording + "' --no-draw").status, 0);
    LabRun verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_diverging_twice") + "'");
    EXPECT_EQ(verify.status, 1) << verify.err;
    const std::size_t boss = verify.out.find("boss y: recorded 40000, now 40500");
    const std::size_t shot = verify.out.find("boss shot 17 x: recorded ");
    ASSERT_NE(boss, std::string::npos) << verify.out;
    ASSERT_NE(shot, std::string::npos) << verify.out;
    EXPECT_LT(boss, shot) << "the boss comes before its shots";
    EXPECT_TRUE(Contains(verify.out, "differs: frame 1260: boss differs; boss y")) << verify.out;
    EXPECT_FALSE(Contains(verify.out, "frame 1320:")) << "without --all, only the first differing checkpoint";

    verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_diverging_twice") + "' --all --json");
    EXPECT_EQ(verify.status, 1) << verify.err;
    const nlohmann::json result = nlohmann::json::parse(verify.out);
    // Checkpoints every 60 frames: 1260, 1320, 1380, 1440, 1500 all differ.
    ASSERT_EQ(result["differences"].size(), 5u) << verify.out;
    EXPECT_EQ(result["differences"][4]["frame"], 1500);
    const auto& groups = result["differences"][0]["groups"];
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["group"], "boss");
    EXPECT_EQ(groups[1]["group"], "boss shots");
    EXPECT_EQ(groups[0]["fields"][0], "boss y: recorded 40000, now 40500");
    EXPECT_EQ(groups[1]["more"], 0);

    // A hundred fields differ: all of them with --all, a first few without.
    verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_diverging_all") + "' --all");
    EXPECT_EQ(verify.status, 1) << verify.err;
    EXPECT_FALSE(Contains(verify.out, " more of the ")) << verify.out;
    EXPECT_TRUE(Contains(verify.out, "boss shot 31 param: recorded ")) << verify.out;
    verify = Lab("verify '" + recording + "' '" + LabPlugin("lab_boss_diverging_all") + "'");
    EXPECT_TRUE(Contains(verify.out, " more of the boss shots")) << verify.out;
}

TEST_F(LabCliTest, BadInputGetsOneLineAndItsOwnStatus) {
    { std::ofstream(Path("bad.vrec")) << "VLDRKREC and then nothing sensible"; }
    struct Case {
        std::string arguments;
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"verify '" + Path("bad.vrec") + "' '" + LabPlugin("lab_boss_steady") + "'", 2, "bad.vrec: "},
        {"verify '" + Path("none.vrec") + "'", 2, "none.vrec: does not exist"},
        {"run '" + LabPlugin("lab_missing_export") + "'", 3, "missing export DLL_UpdateShot(Boss*, Player*)"},
        {"run '" + LabPlugin("lab_null_boss") + "'", 3, "DLL_Create returned no boss"},
        {"run '" + LabPlugin("lab_exports_extern_c") + "'", 3, "extern \"C\""},
        {"run '" + LabPlugin("lab_boss_steady") + "' --frames 0", 2, "--frames"},
        {"run '" + LabPlugin("lab_boss_steady") + "' --png-every 10 --out '" + Path("png") + "' --no-draw", 2,
         "--png-every needs the frames drawn"},
    };
    for (const Case& c : cases) {
        const LabRun run = Lab(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.expected)) << c.arguments << "\n" << run.err;
        EXPECT_EQ(Lines(run.err), 1) << c.arguments << "\n" << run.err;
    }
}

TEST_F(LabCliTest, RunSavesEveryKthFrameAsPng) {
    const LabRun run = Lab("run '" + LabPlugin("lab_boss_steady") + "' --frames 30 --png-every 10 --out '" +
                           Path("frames") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"frame-000010.png", "frame-000020.png", "frame-000030.png"}) {
        const std::string png = ReadText(Path("frames/") + name);
        ASSERT_GT(png.size(), 8u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    }
}

struct CheckCase {
    const char* plugin;
    const char* failing;  // the one check that must fail, or null
    const char* detail;
    int status = -1;      // -1: 1 when a check fails, else 0
};

TEST_F(LabCliTest, CheckPassesTheSampleBossAndNamesEachFault) {
#ifdef LAB_SANITIZED
    const char* allocationDetail = nullptr;  // a sanitizer build does not count them
#else
    const char* allocationDetail = "heap allocations inside DLL_Update/DLL_UpdateShot";
#endif
    const CheckCase cases[] = {
        {LAB_SAMPLE_BOSS, nullptr, nullptr},
        {"lab_boss_steady", nullptr, nullptr},
        {"lab_boss_allocating", allocationDetail ? "allocations" : nullptr, allocationDetail},
        {"lab_boss_null_shots", "null shots", "shots is null with shotCount 5"},
        {"lab_boss_clock", "deterministic", "two runs with the same input differ: frame 60: boss differs"},
        {"lab_boss_lost_shots", "lost shots", "frames far outside the screen"},
        {"lab_missing_export", "exports", "missing export DLL_UpdateShot(Boss*, Player*)", 3},
        {"lab_null_boss", "boss", "DLL_Create returned no boss", 3},
        {"lab_boss_bad_images", "images",
         "the boss image \"lab_no_such_image.png\" does not load: missing; the boss-shot image "
         "\"lab_damaged_shot.png\" does not load: damaged PNG: "},
    };
    // The shot's image of lab_boss_bad_images, beside the library: a PNG
    // whose header chunk is cut short.
    {
        std::ofstream damaged(std::string(LAB_TEST_PLUGINS) + "/lab_damaged_shot.png", std::ios::binary);
        const char cut[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0";
        damaged.write(cut, sizeof cut - 1);
    }
    for (const CheckCase& c : cases) {
        const std::string boss = c.plugin[0] == '/' ? c.plugin : LabPlugin(c.plugin);
        const LabRun run = Lab("check '" + boss + "' --json");
        EXPECT_EQ(run.status, c.status >= 0 ? c.status : c.failing ? 1 : 0) << c.plugin << "\n" << run.out << run.err;
        const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(result.is_discarded()) << run.out;
        EXPECT_EQ(result["checks"].size(), 9u);
        for (const auto& check : result["checks"]) {
            const std::string name = check["name"];
            if (c.failing && name == c.failing) {
                EXPECT_EQ(check["status"], "fail") << c.plugin;
                EXPECT_TRUE(Contains(check["detail"], c.detail)) << c.plugin << ": " << check["detail"];
            } else {
                EXPECT_NE(check["status"], "fail") << c.plugin << " " << name << ": " << check["detail"];
            }
        }
    }
    // The checklist as text: one line a check and the verdict.
    const LabRun text = Lab("check '" + LabPlugin("lab_boss_null_shots") + "'");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(Lines(text.out), 10) << text.out;
    EXPECT_TRUE(Contains(text.out, "FAIL  null shots")) << text.out;
}

// Imports that may replay differently on another machine are a warning on a
// passing line, and a failure only when asked for.
TEST_F(LabCliTest, ThePortableCheckWarnsAndFailsOnlyWhenStrict) {
    const auto portable = [](const nlohmann::json& result) {
        for (const auto& check : result["checks"]) {
            if (check["name"] == "portable") return check;
        }
        return nlohmann::json();
    };
    const std::string boss = "'" + LabPlugin("lab_boss_imports") + "' --frames 120 --json";
    LabRun run = Lab("check " + boss);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    nlohmann::json line = portable(nlohmann::json::parse(run.out));
    EXPECT_EQ(line["status"], "pass");
    const std::string detail = line["detail"];
    EXPECT_EQ(detail.rfind("warning: a recording may not replay on another machine: sin (", 0), 0u) << detail;
    EXPECT_TRUE(Contains(detail, "bosses/quorvane/fixed_trig.h")) << detail;
    EXPECT_TRUE(Contains(detail, "; rand (")) << detail;

    run = Lab("check " + boss + " --strict");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    line = portable(nlohmann::json::parse(run.out));
    EXPECT_EQ(line["status"], "fail");
    EXPECT_FALSE(Contains(line["detail"], "warning")) << line["detail"];

    run = Lab(std::string("check '") + LAB_SAMPLE_BOSS + "' --frames 120 --strict --json");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(portable(nlohmann::json::parse(run.out))["status"], "pass");
}
