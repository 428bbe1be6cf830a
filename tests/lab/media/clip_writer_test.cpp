#include "lab/media/clip_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "clip_decode.h"
#include "media_fixture.h"

namespace {

// What a run drew, kept to compare the clip against.
struct DrawnRun {
    int frames = 0;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> last;
    std::vector<std::size_t> hashes;  // of every frame
};

std::size_t HashFrame(const std::uint32_t* pixels, std::size_t count) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(pixels), count * sizeof(std::uint32_t)));
}

// Runs the boss for `frames` drawn frames into a clip opened at `path`,
// and finishes it.
DrawnRun RecordClip(const std::string& boss, int frames, std::uint8_t pad, const std::string& path,
                    int scale, int jobs = 0) {
    DrawnRun run;
    std::string error;
    ClipWriter* clip = OpenClip(path, scale, &error, jobs);
    EXPECT_NE(clip, nullptr) << error;
    if (clip == nullptr) return run;
    RunHostFrames(boss, frames, pad, [&](const FrameView& view) {
        ASSERT_TRUE(AddClipFrame(clip, view.pixels, &error)) << error;
        if (view.frame == 0) run.first.assign(view.pixels, view.pixels + kFramePixels);
        run.last.assign(view.pixels, view.pixels + kFramePixels);
        run.hashes.push_back(HashFrame(view.pixels, kFramePixels));
        ++run.frames;
    });
    EXPECT_EQ(ClipFramesAdded(clip), frames);
    EXPECT_TRUE(FinishClip(clip, &error)) << error;
    return run;
}

std::vector<std::uint32_t> Scaled(const std::vector<std::uint32_t>& frame, int scale) {
    std::vector<std::uint32_t> out(frame.size() * scale * scale);
    const int width = 640 * scale;
    for (int y = 0; y < 480 * scale; ++y) {
        for (int x = 0; x < width; ++x) out[static_cast<std::size_t>(y) * width + x] = frame[(y / scale) * 640 + x / scale];
    }
    return out;
}

class ClipTest : public MediaTest {
protected:
    ScratchFolder folder_;
};

// The bound on PSNR against the drawn frame. Read back, these clips reach
// 35.6 to 41.6 dB on the sample boss, and a lossless H.264 encode only 39.4
// to 43.1: most of the loss is 4:2:0 colour itself, the encoder's share is
// about 4 dB. 32 dB leaves room for other library versions and lies well
// above the faults it is there to catch: red and blue swapped (26 dB), the
// picture one pixel out of place (21 dB), the run's last frame in place of
// its first (21 dB).
constexpr double kVideoPsnrBound = 32.0;

struct LossyCase {
    const char* extension;
    const char* codec;
};

void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.extension; }

class LossyClipTest : public ClipTest, public ::testing::WithParamInterface<LossyCase> {};

}  // namespace

// The sample boss with the bench's own images: textures, sprites with
// alpha, text, everything a real clip holds.
TEST_P(LossyClipTest, DecodesBackToTheRunsFramesAtTheBenchRate) {
    const LossyCase& c = GetParam();
    const std::string path = folder_ / (std::string("fight") + c.extension);
    const int frames = 120;
    const DrawnRun run = RecordClip(LAB_SAMPLE_BOSS, frames, 0x10, path, 1);
    ASSERT_EQ(run.frames, frames);

    const DecodedClip clip = DecodeClip(path);
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.codec, c.codec);
    EXPECT_EQ(clip.width, 640);
    EXPECT_EQ(clip.height, 480);
    EXPECT_EQ(clip.frames, frames);
    EXPECT_EQ(clip.rateNumerator * 17, clip.rateDenominator * 1000)
        << clip.rateNumerator << "/" << clip.rateDenominator;
    ASSERT_EQ(clip.frameSeconds.size(), static_cast<std::size_t>(frames - 1));
    for (double seconds : clip.frameSeconds) EXPECT_NEAR(seconds, 0.017, 0.0005);

    const double first = Psnr(run.first, clip.first);
    const double last = Psnr(run.last, clip.last);
    EXPECT_GE(first, kVideoPsnrBound);
    EXPECT_GE(last, kVideoPsnrBound);
    // In order: the clip's first frame is the run's first, not its last.
    EXPECT_GT(first, Psnr(run.last, clip.first) + 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyClipTest,
                         ::testing::Values(LossyCase{".mp4", "h264"}, LossyCase{".webm", "vp9"}),
                         [](const auto& info) { return std::string(info.param.codec); });

// Frames of a handful of colours (the few-colour images) come back from a
// GIF pixel for pixel: its palette is made of exactly the clip's colours.
TEST_F(ClipTest, GifOfFewColoursIsExactInEveryFrame) {
    WriteFewColourImages(folder_.path());
    RunIn(folder_.path());
    const std::string path = folder_ / "column.gif";
    const int frames = 90;
    const DrawnRun run = RecordClip(MediaPlugin("media_boss_column"), frames, 0x10, path, 1);
    ASSERT_EQ(run.frames, frames);
    ASSERT_NE(run.hashes.front(), run.hashes.back()) << "the fight should move";

    std::vector<int> wrongFrames;
    const DecodedClip clip = DecodeClip(path, [&](int index, const std::vector<std::uint32_t>& pixels) {
        if (index < frames && HashFrame(pixels.data(), pixels.size()) != run.hashes[static_cast<std::size_t>(index)]) {
            wrongFrames.push_back(index);
        }
    });
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.codec, "gif");
    EXPECT_EQ(clip.width, 640);
    EXPECT_EQ(clip.height, 480);
    EXPECT_EQ(clip.frames, frames);
    EXPECT_TRUE(clip.first == run.first);
    EXPECT_TRUE(clip.last == run.last);
    EXPECT_TRUE(wrongFrames.empty()) << wrongFrames.size() << " frames differ, the first " << wrongFrames[0];
    // Two hundredths of a second a frame, the shortest delay browsers keep.
    ASSERT_EQ(clip.frameSeconds.size(), static_cast<std::size_t>(frames - 1));
    for (double seconds : clip.frameSeconds) EXPECT_DOUBLE_EQ(seconds, 0.02);
}

// The sample boss's frames hold tens of thousands of colours: the palette
// then stands for them as closely as 256 colours can.
TEST_F(ClipTest, GifOfManyColoursComesCloseWithItsOwnPalette) {
    const std::string path = folder_ / "fight.gif";
    const DrawnRun run = RecordClip(LAB_SAMPLE_BOSS, 60, 0x10, path, 1);
    const DecodedClip clip = DecodeClip(path);
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.frames, 60);
    const double first = Psnr(run.first, clip.first), last = Psnr(run.last, clip.last);
    // 47 dB on both when measured; a palette that missed the later frames'
    // colours, or mapped them to the wrong entries, falls far below.
    EXPECT_GE(first, 40.0);
    EXPECT_GE(last, 40.0);
}

namespace {

struct ScaleCase {
    const char* extension;
    int scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.extension << " x" << c.scale; }

class ScaledClipTest : public ClipTest, public ::testing::WithParamInterface<ScaleCase> {};

}  // namespace

// Each pixel becomes a scale by scale block: exactly so in a GIF of few
// colours; in a video within its loss of the block-scaled frame.
TEST_P(ScaledClipTest, FramesAreScaledByWholeBlocks) {
    const ScaleCase& c = GetParam();
    WriteFewColourImages(folder_.path());
    RunIn(folder_.path());
    const std::string path = folder_ / (std::string("scaled") + c.extension);
    const DrawnRun run = RecordClip(MediaPlugin("media_boss_column"), 6, 0x10, path, c.scale);
    const DecodedClip clip = DecodeClip(path);
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.width, 640 * c.scale);
    EXPECT_EQ(clip.height, 480 * c.scale);
    EXPECT_EQ(clip.frames, 6);
    const std::vector<std::uint32_t> expected = Scaled(run.last, c.scale);
    if (std::string(c.extension) == ".gif") {
        EXPECT_TRUE(clip.last == expected);
    } else {
        EXPECT_GE(Psnr(expected, clip.last), kVideoPsnrBound);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledClipTest,
                         ::testing::Values(ScaleCase{".gif", 2}, ScaleCase{".gif", 8}, ScaleCase{".mp4", 3},
                                           ScaleCase{".webm", 2}),
                         [](const auto& info) {
                             return std::string(info.param.extension + 1) + "_x" + std::to_string(info.param.scale);
                         });

namespace {

struct BadOpen {
    const char* name;
    std::string path;  // "~/" stands for the scratch folder
    int scale;
    const char* says;
    int jobs = 0;
};

void PrintTo(const BadOpen& c, std::ostream* os) { *os << c.path << " x" << c.scale; }

class OpenClipFailureTest : public ClipTest, public ::testing::WithParamInterface<BadOpen> {};

}  // namespace

// Every refusal is one line that names the path, and leaves the folder as
// it was.
TEST_P(OpenClipFailureTest, SaysWhyInOneLineAndLeavesNoFile) {
    const BadOpen& c = GetParam();
    std::string path = c.path;
    if (path.rfind("~/", 0) == 0) path = folder_ / path.substr(2);
    std::ofstream(folder_ / "a-file") << "not a folder";
    const std::vector<std::string> before = folder_.Names();

    std::string error;
    EXPECT_EQ(OpenClip(path, c.scale, &error, c.jobs), nullptr);
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(folder_.Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OpenClipFailureTest,
    ::testing::Values(BadOpen{"UnknownExtension", "~/clip.avi", 1, "not .avi"},
                      BadOpen{"NoExtension", "~/clip", 1, "no extension"},
                      BadOpen{"NoSuchFolder", "~/missing/clip.mp4", 1, "no folder"},
                      BadOpen{"FolderIsAFile", "~/a-file/clip.gif", 1, "no folder"},
                      // Nobody may make files here, root included.
                      BadOpen{"UnwritableFolder", "/sys/veldrake-clip.webm", 1, "cannot write in /sys"},
                      BadOpen{"ScaleZero", "~/clip.mp4", 0, "from 1 to 8, not 0"},
                      BadOpen{"ScaleNine", "~/clip.gif", 9, "from 1 to 8, not 9"},
                      BadOpen{"JobsNine", "~/clip.webm", 1, "jobs are a whole number from 1 to 8, not 9", 9},
                      BadOpen{"JobsBelowNone", "~/clip.gif", 1, "from 1 to 8, not -1", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same frames make the same file on any number of threads: a GIF's
// runs of frames each encoded after the frame before them (one thread takes
// the plain way, frame after frame), VP9's rows split the same way on two
// threads or more. The sample boss's frames change in parts, so the GIF
// encoder's cut to what changed is at work.
TEST_F(ClipTest, TheSameFramesMakeTheSameFileOnAnyNumberOfThreads) {
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* extension : {".gif", ".webm"}) {
        SCOPED_TRACE(extension);
        std::string files[2];
        for (int i = 0; i < 2; ++i) {
            const std::string path = folder_ / ("jobs" + std::to_string(i) + extension);
            RecordClip(LAB_SAMPLE_BOSS, 40, 0x10, path, 1, i == 0 ? 1 : 3);
            files[i] = bytes(path);
        }
        ASSERT_FALSE(files[0].empty());
        EXPECT_TRUE(files[0] == files[1]) << files[0].size() << " against " << files[1].size() << " bytes";
    }
}

TEST_F(ClipTest, ExtensionsAreReadInAnyCase) {
    for (const char* name : {"a.MP4", "a.WebM", "a.Gif"}) {
        std::string error;
        ClipWriter* clip = OpenClip(folder_ / name, 1, &error);
        EXPECT_NE(clip, nullptr) << error;
        AbandonClip(clip);
    }
    EXPECT_TRUE(folder_.Names().empty());
}

// A clip that does not finish leaves no file and no temporary behind, and
// a file already at the target stays as it was; one that does replaces it.
TEST_F(ClipTest, OnlyAFinishedClipReplacesTheTarget) {
    const std::vector<std::uint32_t> frame(kFramePixels, 0x336699);
    const std::string path = folder_ / "clip.gif";
    std::ofstream(path) << "an older clip";
    auto target = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string error;
    for (const char* format : {"clip.gif", "clip.mp4"}) {
        SCOPED_TRACE(format);
        // Abandoned after some frames.
        ClipWriter* clip = OpenClip(folder_ / format, 1, &error);
        ASSERT_NE(clip, nullptr) << error;
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(AddClipFrame(clip, frame.data(), &error)) << error;
        AbandonClip(clip);
        // Finished with no frames.
        clip = OpenClip(folder_ / format, 1, &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_FALSE(FinishClip(clip, &error));
        EXPECT_NE(error.find("no frames"), std::string::npos) << error;
    }
    // Cancelled while the GIF is encoded.
    ClipWriter* clip = OpenClip(path, 1, &error);
    ASSERT_NE(clip, nullptr) << error;
    for (int f = 0; f < 5; ++f) ASSERT_TRUE(AddClipFrame(clip, frame.data(), &error)) << error;
    int calls = 0;
    EXPECT_FALSE(FinishClip(clip, &error, [&](int done, int total) {
        EXPECT_EQ(total, 5);
        EXPECT_EQ(done, ++calls);
        return done < 2;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"clip.gif"});
    EXPECT_EQ(target(), "an older clip");

    clip = OpenClip(path, 1, &error);
    ASSERT_NE(clip, nullptr) << error;
    ASSERT_TRUE(AddClipFrame(clip, frame.data(), &error)) << error;
    ASSERT_TRUE(FinishClip(clip, &error)) << error;
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"clip.gif"});
    EXPECT_EQ(DecodeClip(path).frames, 1);
}
