// `veldrake-lab run --clip` and `--heatmap` as an author runs them: the clip
// holds exactly the frames asked for, as the run drew them; bad outputs are
// refused before the fight runs, with one line and status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "clip_decode.h"
#include "media_fixture.h"

namespace {

struct ProgramRun {
    int status;
    std::string err;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the lab in `folder`, its stdout kept in out.txt there.
ProgramRun Lab(const std::string& arguments, const std::string& folder) {
    const std::string err = folder + "/err.txt";
    const std::string command = std::string("'") + LAB_PROGRAM + "' " + arguments + " >'" + folder + "/out.txt' 2>'" +
                                err + "'";
    const int raw = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    return ProgramRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

TEST(RunMediaTest, AClipHoldsTheFramesAskedForAsTheRunDrewThem) {
    ScratchFolder folder;
    const ProgramRun run = Lab(std::string("run '") + LAB_SAMPLE_BOSS + "' --frames 60 --clip '" + folder / "fight.mp4" +
                                   "' --from 10 --to 40 --png-every 1 --out '" + folder / "png" + "'",
                               folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedClip clip = DecodeClip(folder / "fight.mp4");
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.frames, 31);
    EXPECT_EQ(clip.width, 640);
    EXPECT_EQ(clip.height, 480);
    EXPECT_EQ(clip.rateNumerator * 17, clip.rateDenominator * 1000);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> tenth = ReadPng(folder / "png/frame-000010.png", &width, &height);
    const std::vector<std::uint32_t> fortieth = ReadPng(folder / "png/frame-000040.png", &width, &height);
    // H.264 in 4:2:0 loses some colour; a wrong frame (another frame, a shift)
    // is far below this.
    EXPECT_GT(Psnr(tenth, clip.first), 32.0);
    EXPECT_GT(Psnr(fortieth, clip.last), 32.0);
    EXPECT_LT(Psnr(fortieth, clip.first), Psnr(tenth, clip.first)) << "the clip starts at frame 10";
}

TEST(RunMediaTest, BadOutputsAreRefusedBeforeTheFightRuns) {
    ScratchFolder folder;
    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {"--clip '" + folder / "fight.avi" + "'", "fight.avi"},
        {"--clip '" + folder / "no/such/folder/fight.mp4" + "'", "fight.mp4"},
        {"--clip '" + folder / "fight.mp4" + "' --no-draw", "--clip needs the frames drawn"},
        {"--clip '" + folder / "fight.mp4" + "' --from 50 --to 20", "is not a range"},
        {"--heatmap '" + folder / "heat.jpg" + "'", "name it .png"},
        {"--heatmap '" + folder / "no/such/folder/heat.png" + "'", "heat.png"},
        {"--from 5 --to 20", "--from and --to are frames of a clip or a heatmap"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Lab(std::string("run '") + LAB_SAMPLE_BOSS + "' --frames 30 " + c.arguments, folder.path());
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Nothing was left behind: the only files are the captured output.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"err.txt", "out.txt"}));
}

// The encoder is a module beside the lab; a lab installed without it still
// runs everything else, and a clip asked of it is refused in one line.
TEST(RunMediaTest, ALabWithoutItsVideoModuleRefusesAClipAndRunsTheRest) {
    ScratchFolder folder;
    const std::string lab = folder / "veldrake-lab";
    std::filesystem::copy_file(LAB_PROGRAM, lab);
    const auto LabCopy = [&](const std::string& arguments) {
        const std::string err = folder / "err.txt";
        const int raw = std::system(("'" + lab + "' " + arguments + " >/dev/null 2>'" + err + "'").c_str());
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        return ProgramRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    };
    const ProgramRun clip = LabCopy(std::string("run '") + LAB_SAMPLE_BOSS + "' --frames 30 --clip '" +
                                    folder / "fight.mp4" + "'");
    EXPECT_EQ(clip.status, 2) << clip.err;
    EXPECT_NE(clip.err.find("fight.mp4: cannot load the video encoder"), std::string::npos) << clip.err;
    EXPECT_NE(clip.err.find("veldrake-lab-video.so"), std::string::npos) << clip.err;
    EXPECT_EQ(std::count(clip.err.begin(), clip.err.end(), '\n'), 1) << clip.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "fight.mp4"));

    const ProgramRun run = LabCopy(std::string("run '") + LAB_SAMPLE_BOSS + "' --frames 30 --no-draw");
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(RunMediaTest, AHeatmapOfTheRunIsWritten) {
    ScratchFolder folder;
    const ProgramRun run =
        Lab(std::string("run '") + LAB_SAMPLE_BOSS + "' --frames 120 --heatmap '" + folder / "heat.png" + "'", folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> picture = ReadPng(folder / "heat.png", &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_FALSE(picture.empty());
}

// --to ends the run where the clip or heatmap does, unless --frames says
// more; a heatmap of --from..--to holds those frames only.
TEST(RunMediaTest, FromAndToLimitTheRunAndTheHeatmap) {
    ScratchFolder folder;
    const auto heatmap = [&](const std::string& name, const std::string& range, int frames) {
        const ProgramRun run = Lab(std::string("run '") + LAB_SAMPLE_BOSS + "' --json --heatmap '" + folder / name +
                                       "' " + range,
                                   folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string out = ReadText(folder / "out.txt");
        EXPECT_NE(out.find("\"frames\": " + std::to_string(frames) + ","), std::string::npos) << range << "\n" << out;
        int width = 0;
        int height = 0;
        return ReadPng(folder / name, &width, &height);
    };
    const std::vector<std::uint32_t> whole = heatmap("whole.png", "--to 240", 240);
    const std::vector<std::uint32_t> late = heatmap("late.png", "--from 121 --to 240", 240);
    const std::vector<std::uint32_t> again = heatmap("again.png", "--from 121 --to 240 --frames 400", 400);
    ASSERT_FALSE(whole.empty());
    EXPECT_NE(whole, late) << "the first 120 frames' shots are left out";
    EXPECT_EQ(late, again) << "frames after --to add nothing to the picture";
}

}  // namespace
