// The veldrake-lab program as an author runs it: exit statuses, the lines it
// prints, its JSON.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lab_fixture.h"

namespace {

struct LabRun {
    int status;
    std::string out;
    std::string err;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LabCliTest : public ::testing::Test {
protected:
    LabRun Lab(const std::string& arguments) {
        const std::string out = folder_ / "out.txt";
        const std::string err = folder_ / "err.txt";
        const std::string command = std::string("'") + LAB_PROGRAM + "' " + arguments + " >'" + out +
                                    "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return LabRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(out), ReadText(err)};
    }
    std::string Path(const std::string& name) { return folder_ / name; }

    ScratchFolder folder_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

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

TEST_F(LabCliTest, BadInputGetsOneLineAndItsOwnStatus) {
    { std::ofstream(Path("bad.vrec")) << "VLDRKREC and then nothing sensible"; }
    struct Case {
        std::string arguments;
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"verify '" + Path("bad.vrec") + "' '" + LabPlugin("lab_boss_steady") + "'", 2, "bad.vrec: "},
        {"verify '" + Path("none.vrec") + "'", 2, "cannot open"},
        {"run '" + LabPlugin("lab_missing_export") + "'", 3, "missing export DLL_UpdateShot(Boss*, Player*)"},
        {"run '" + LabPlugin("lab_null_boss") + "'", 3, "DLL_Create returned no boss"},
        {"run '" + LabPlugin("lab_exports_extern_c") + "'", 3, "extern \"C\""},
        {"run '" + LabPlugin("lab_boss_crashing") + "' --no-draw", 4,
         "the plug-in crashed in DLL_Update at frame 100"},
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
        {"lab_missing_export", "exports", "missing export DLL_UpdateShot(Boss*, Player*)"},
        {"lab_null_boss", "boss", "DLL_Create returned no boss"},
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
        EXPECT_EQ(run.status, c.failing ? 1 : 0) << c.plugin << "\n" << run.out << run.err;
        const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(result.is_discarded()) << run.out;
        EXPECT_EQ(result["checks"].size(), 8u);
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
    EXPECT_EQ(Lines(text.out), 9) << text.out;
    EXPECT_TRUE(Contains(text.out, "FAIL  null shots")) << text.out;
}
