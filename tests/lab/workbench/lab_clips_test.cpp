// Clips and the heat layer on a headless session of the window's controller:
// a clip exported in the background holds the frames of its range as the
// session drew them (with the lab's hit boxes when they are shown) while the
// frame on screen stays as it was; a cancelled or failed clip leaves no
// file; the heat layer is the heatmap of the session's whole input, kept up
// as the session grows, rewinds and restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/media/heatmap_picture.h"
#include "lab/session/host_process.h"
#include "lab/session/host_session.h"
#include "lab/workbench/clip_export.h"
#include "lab/workbench/heat_layer.h"
#include "lab/workbench/hitbox_layer.h"
#include "lab/workbench/lab_clips.h"
#include "lab/workbench/lab_controller.h"
#include "tests/lab/media/clip_decode.h"
#include "tests/lab/workbench/lab_controller_fixture.h"

namespace {

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight;

// Another fight from the same frames on, for input that changes midway.
std::uint8_t OtherPad(int frame) { return (frame / 9) % 2 == 0 ? 0x11 : 0x14; }

// The frame-rate readout measures the clock between drawn frames, which
// differs between the session and its fork: it is left out of comparisons.
bool InReadout(std::size_t i) { return i % kKitScreenWidth >= 560 && i / kKitScreenWidth >= 455; }

double PsnrOutsideReadout(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != kFramePixels || b.size() != kFramePixels) return 0.0;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < kFramePixels; ++i) {
        if (InReadout(i)) continue;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double d = static_cast<double>((a[i] >> shift) & 0xFF) - static_cast<double>((b[i] >> shift) & 0xFF);
            sum += d * d;
        }
        ++count;
    }
    const double mse = sum / (3.0 * static_cast<double>(count));
    return mse == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class LabClipsTest : public LabControllerTest {
public:
    void SetUp() override {
        LabControllerTest::SetUp();
        fs::create_directories(dir_ / "clips");
    }

    // The boss is copied into the test's folder, so the autosaves that live
    // input leaves (at a restart, a failure) go there too.
    void Open(const std::string& boss, double hangSeconds = 2.0) {
        LabControllerTest::Open(InstallFile(boss, fs::path(boss).filename().string()), hangSeconds);
    }

    using LabControllerTest::PlayLive;

    std::vector<std::uint32_t> Pixels() const {
        const std::uint32_t* pixels = HostSessionPixels(lab_->session);
        return std::vector<std::uint32_t>(pixels, pixels + kFramePixels);
    }

    // The session's frame as drawn, with the lab's hit boxes drawn in when
    // asked: what a clip of that frame should hold.
    std::vector<std::uint32_t> FrameAt(int frame, bool layer) {
        EXPECT_TRUE(SeekLab(lab_, frame));
        std::vector<std::uint32_t> pixels = Pixels();
        if (layer) DrawHitBoxes(lab_->layer, pixels.data());
        return pixels;
    }

    ClipChoice Choice(ClipFormat format = ClipFormat::kMp4) const {
        ClipChoice choice;
        choice.folder = (dir_ / "clips").string();
        choice.format = format;
        choice.scale = 1;
        return choice;
    }

    // What the clips' folder holds.
    std::vector<std::string> ClipNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "clips")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Polls the heat layer as the window does each pass, until what it
    // gathers is in, moving the pass clock on past the gap between starts.
    void GatherHeat() {
        for (int pass = 0; pass < 2000; ++pass) {
            now_ += kHeatLayerGap;
            UpdateLabHeatLayer(lab_, now_);
            if (!HeatLayerGathering(lab_->heat)) {
                UpdateLabHeatLayer(lab_, now_ += kHeatLayerGap);
                if (!HeatLayerGathering(lab_->heat)) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the heat layer never finished gathering";
    }

    double now_ = 0;
};

// The heatmap of this input as a headless run of the sample boss gathers it.
Heatmap HeatmapOfInput(const std::vector<std::uint8_t>& input) {
    HostSessionOptions options;
    HostOpenFailure how;
    std::string error;
    HostFailure failure;
    HostSession* session = OpenHostSession(VELDRAKE_SAMPLE_BOSS, options, &how, &error, &failure);
    Heatmap heatmap;
    EXPECT_NE(session, nullptr) << error;
    if (session == nullptr) return heatmap;
    SetHostSessionInput(session, input);
    HostAdvance advance;
    advance.draw = false;
    advance.heatmap = true;
    EXPECT_TRUE(StartHostAdvance(session, static_cast<int>(input.size()), advance));
    EXPECT_EQ(WaitHostSession(session), HostPoll::kDone);
    EXPECT_TRUE(TakeHostSessionHeatmap(session, &heatmap));
    CloseHostSession(session);
    return heatmap;
}

void ExpectSameHeatmap(const Heatmap& shown, const Heatmap& expected) {
    EXPECT_EQ(shown.frames, expected.frames);
    EXPECT_TRUE(shown.shotCells == expected.shotCells) << "the shots' cells differ";
    ASSERT_EQ(shown.playerPath.size(), expected.playerPath.size());
    for (std::size_t i = 0; i < shown.playerPath.size(); ++i) {
        ASSERT_EQ(shown.playerPath[i].x, expected.playerPath[i].x) << i;
        ASSERT_EQ(shown.playerPath[i].y, expected.playerPath[i].y) << i;
    }
    ASSERT_EQ(shown.hitsOnPlayer.size(), expected.hitsOnPlayer.size());
    for (std::size_t i = 0; i < shown.hitsOnPlayer.size(); ++i) {
        EXPECT_EQ(shown.hitsOnPlayer[i].frame, expected.hitsOnPlayer[i].frame) << i;
    }
}

// ---- clips -------------------------------------------------------------------

struct ClipCase {
    const char* name;
    bool layer;  // the window shows its coloured hit boxes
    const char* file;
};

void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

class LabClipExportTest : public LabClipsTest, public ::testing::WithParamInterface<ClipCase> {};

// Frames 150 to 180 of a 240-frame session, exported while the fight on
// screen stands still at frame 240: the clip holds those 31 frames as the
// session draws them, and the frame on screen never changes meanwhile.
TEST_P(LabClipExportTest, AClipHoldsItsRangeAsTheSessionDrewIt) {
    const ClipCase& c = GetParam();
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(240);
    lab_->colourBoxes = c.layer;
    SetClipIn(&lab_->clipRange, 150);
    SetClipOut(&lab_->clipRange, 180);
    const std::vector<std::uint32_t> onScreen = Pixels();
    const int version = lab_->frameVersion;

    ASSERT_TRUE(StartLabClipExport(lab_, Choice())) << lab_->notice.text;
    EXPECT_TRUE(LabExporting(lab_));
    while (LabExporting(lab_)) {
        ASSERT_EQ(LabFrame(lab_), 240);
        ASSERT_TRUE(Pixels() == onScreen) << "the copy drew over the frame on screen";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PollLabClipExport(lab_);
    }
    EXPECT_EQ(lab_->frameVersion, version);
    EXPECT_FALSE(lab_->notice.error) << lab_->notice.text;

    const std::string path = (dir_ / "clips" / c.file).string();
    EXPECT_NE(lab_->notice.text.find("clip written to " + path), std::string::npos) << lab_->notice.text;
    std::vector<std::vector<std::uint32_t>> decoded;
    const DecodedClip clip = DecodeClip(path, [&](int, const std::vector<std::uint32_t>& pixels) {
        decoded.push_back(pixels);
    });
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.frames, 31);
    EXPECT_EQ(clip.width, kKitScreenWidth);
    EXPECT_EQ(clip.height, kKitScreenHeight);
    ASSERT_EQ(decoded.size(), 31u);

    // Each of a few frames is nearest to the session's own frame of that
    // number, as drawn with or without the layer as asked; H.264 loses some
    // colour, a wrong frame or a missing layer loses far more.
    for (int index : {0, 12, 30}) {
        SCOPED_TRACE("clip frame " + std::to_string(index));
        const std::vector<std::uint32_t> expected = FrameAt(150 + index, c.layer);
        const std::vector<std::uint32_t> otherLayer = FrameAt(150 + index, !c.layer);
        const std::vector<std::uint32_t> neighbour = FrameAt(150 + index + (index < 30 ? 1 : -1), c.layer);
        const double psnr = PsnrOutsideReadout(expected, decoded[static_cast<std::size_t>(index)]);
        EXPECT_GT(psnr, 32.0);
        EXPECT_GT(psnr, PsnrOutsideReadout(otherLayer, decoded[static_cast<std::size_t>(index)]) + 1.0);
        EXPECT_GT(psnr, PsnrOutsideReadout(neighbour, decoded[static_cast<std::size_t>(index)]) + 1.0);
    }
}

const ClipCase kClipCases[] = {
    {"frames", false, "libQuorvane-frames150-180.mp4"},
    {"layer", true, "libQuorvane-frames150-180-layer.mp4"},
};

INSTANTIATE_TEST_SUITE_P(Layer, LabClipExportTest, ::testing::ValuesIn(kClipCases),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// The window goes on while a clip is written: live play, a rewind and a
// restart meanwhile change nothing in the clip, which is of the session as
// it was when the export began.
TEST_F(LabClipsTest, TheSessionMovesOnWhileTheClipIsWritten) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(120);
    SetClipIn(&lab_->clipRange, 0);
    SetClipOut(&lab_->clipRange, 119);
    const std::vector<std::uint32_t> first = FrameAt(0, false);
    const std::vector<std::uint32_t> last = FrameAt(119, false);
    ASSERT_TRUE(SeekLab(lab_, 120));

    ASSERT_TRUE(StartLabClipExport(lab_, Choice(ClipFormat::kWebm))) << lab_->notice.text;
    PlayLive(30, OtherPad);
    ASSERT_TRUE(SeekLab(lab_, 10));
    PlayLive(20, OtherPad);  // live input takes over: the recorded future the clip came from is dropped
    EXPECT_EQ(LabRecordedFrames(lab_), 30);
    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_EQ(ResolveClipRange(lab_->clipRange, 500).first, 0) << "the marks went with the old session";
    EXPECT_EQ(ResolveClipRange(lab_->clipRange, 500).last, 500);
    WaitLabClipExport(lab_);
    EXPECT_FALSE(lab_->notice.error) << lab_->notice.text;

    std::vector<std::vector<std::uint32_t>> decoded;
    const DecodedClip clip = DecodeClip((dir_ / "clips" / "libQuorvane-frames0-119.webm").string(),
                                        [&](int index, const std::vector<std::uint32_t>& pixels) {
                                            if (index == 0 || index == 119) decoded.push_back(pixels);
                                        });
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.frames, 120);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_GT(PsnrOutsideReadout(first, decoded[0]), 30.0);
    EXPECT_GT(PsnrOutsideReadout(last, decoded[1]), 30.0);
}

TEST_F(LabClipsTest, ACancelledClipLeavesNoFile) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(300);
    // A GIF is encoded only when it finishes: cancelled in each phase.
    for (int waitMs : {0, 150, 600}) {
        SCOPED_TRACE("cancelled after " + std::to_string(waitMs) + " ms");
        ASSERT_TRUE(StartLabClipExport(lab_, Choice(ClipFormat::kGif))) << lab_->notice.text;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        CancelLabClipExport(lab_);
        WaitLabClipExport(lab_);
        EXPECT_FALSE(LabExporting(lab_));
        EXPECT_NE(lab_->notice.text.find("cancelled"), std::string::npos) << lab_->notice.text;
        EXPECT_TRUE(ClipNames().empty()) << ClipNames().front();
    }
}

TEST_F(LabClipsTest, AnExportThatCannotStartSaysWhyAndLeavesNothing) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(60);
    ClipChoice missing = Choice();
    missing.folder = (dir_ / "clips" / "no" / "such").string();
    EXPECT_FALSE(StartLabClipExport(lab_, missing));
    EXPECT_FALSE(LabExporting(lab_));
    EXPECT_TRUE(lab_->notice.error);
    EXPECT_NE(lab_->notice.text.find("clip not written: "), std::string::npos) << lab_->notice.text;
    EXPECT_NE(lab_->notice.text.find("libQuorvane-frames0-60.mp4"), std::string::npos) << lab_->notice.text;

    // One export at a time; the second asks for nothing.
    ASSERT_TRUE(StartLabClipExport(lab_, Choice(ClipFormat::kGif)));
    SetClipIn(&lab_->clipRange, 5);
    EXPECT_FALSE(StartLabClipExport(lab_, Choice()));
    EXPECT_NE(lab_->notice.text.find("already"), std::string::npos) << lab_->notice.text;
    WaitLabClipExport(lab_);
    EXPECT_EQ(ClipNames(), std::vector<std::string>{"libQuorvane-frames0-60.gif"});
}

// Clips and heat layers of a plug-in that fails on their fork of the host:
// the failure is said, nothing is written, and the session stays as it was.
struct CopyFailureCase {
    const char* name;
    const char* plugin;
    const char* line;
};

void PrintTo(const CopyFailureCase& c, std::ostream* out) { *out << c.name; }

class LabCopyFailureTest : public LabClipsTest, public ::testing::WithParamInterface<CopyFailureCase> {};

TEST_P(LabCopyFailureTest, TheClipAndTheHeatLayerSayWhyAndTheSessionStays) {
    const CopyFailureCase& c = GetParam();
    Open(c.plugin, 0.5);
    // The session runs into the failure at frame 100 and keeps its input.
    PlayLive(101);
    ASSERT_EQ(LabFrame(lab_), 100);
    ASSERT_EQ(LabRecordedFrames(lab_), 101);
    const std::vector<std::uint32_t> onScreen = Pixels();

    SetClipIn(&lab_->clipRange, 90);
    ASSERT_TRUE(StartLabClipExport(lab_, Choice())) << lab_->notice.text;
    WaitLabClipExport(lab_);
    EXPECT_TRUE(lab_->notice.error);
    EXPECT_NE(lab_->notice.text.find(std::string("clip not written: ") + c.line), std::string::npos)
        << lab_->notice.text;
    EXPECT_TRUE(ClipNames().empty());

    lab_->showHeat = true;
    GatherHeat();
    EXPECT_NE(HeatLayerError(lab_->heat).find(c.line), std::string::npos) << HeatLayerError(lab_->heat);
    int version = 0;
    EXPECT_EQ(HeatLayerPicture(lab_->heat, &version), nullptr);
    // Not tried again on every pass while nothing changes.
    UpdateLabHeatLayer(lab_, now_ += 10.0);
    EXPECT_FALSE(HeatLayerGathering(lab_->heat));

    EXPECT_EQ(LabFrame(lab_), 100);
    EXPECT_TRUE(Pixels() == onScreen);
    ASSERT_TRUE(SeekLab(lab_, 40)) << lab_->notice.text;
}

const CopyFailureCase kCopyFailures[] = {
    {"segv", LAB_FAULT_SEGV, "the plug-in crashed in DLL_Update at frame 101 (segmentation fault"},
    {"loop", LAB_FAULT_LOOP, "DLL_Update at frame 101 did not return within 0.5 s"},
};

INSTANTIATE_TEST_SUITE_P(Faults, LabCopyFailureTest, ::testing::ValuesIn(kCopyFailures),
                         [](const ::testing::TestParamInfo<CopyFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the heat layer ----------------------------------------------------------------

// The layer shows the heatmap of the session's whole input whatever the
// session went through: grown by live play (the fork runs on), rewound with
// other input taking over (gathered afresh), restarted (empty), and grown
// again.
TEST_F(LabClipsTest, TheHeatLayerIsTheHeatmapOfTheWholeInputAsItChanges) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(200);
    UpdateLabHeatLayer(lab_, now_ += 10.0);
    EXPECT_FALSE(HeatLayerGathering(lab_->heat)) << "nothing is gathered while the layer is hidden";

    lab_->showHeat = true;
    struct Step {
        const char* what;
        void (*act)(LabClipsTest* test, LabController* lab);
        int frames;  // the input's length after it
    };
    const Step steps[] = {
        {"first shown", [](LabClipsTest*, LabController*) {}, 200},
        {"played on", [](LabClipsTest* t, LabController*) { t->PlayLive(180); }, 380},
        {"rewound, other input",
         [](LabClipsTest* t, LabController* lab) {
             // Longer than what was gathered, so only the changed frames
             // tell that the fork cannot run on.
             ASSERT_TRUE(SeekLab(lab, 150));
             t->PlayLive(260, OtherPad);
         },
         410},
        {"restarted", [](LabClipsTest*, LabController* lab) { ASSERT_TRUE(RestartLab(lab)); }, 0},
        {"played again", [](LabClipsTest* t, LabController*) { t->PlayLive(70); }, 70},
    };
    int lastVersion = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(this, lab_);
        GatherHeat();
        ASSERT_EQ(LabRecordedFrames(lab_), step.frames);
        EXPECT_EQ(HeatLayerError(lab_->heat), "");
        EXPECT_EQ(HeatLayerFrames(lab_->heat), step.frames);
        const Heatmap expected = HeatmapOfInput(HostSessionInput(lab_->session));
        ExpectSameHeatmap(HeatLayerHeatmap(lab_->heat), expected);

        int version = 0;
        const std::uint32_t* picture = HeatLayerPicture(lab_->heat, &version);
        ASSERT_NE(picture, nullptr);
        EXPECT_GT(version, lastVersion) << "a new picture for the window to upload";
        lastVersion = version;
        std::vector<std::uint32_t> drawn(kFramePixels);
        DrawHeatmapLayer(expected, false, drawn.data());
        EXPECT_TRUE(std::vector<std::uint32_t>(picture, picture + kFramePixels) == drawn);
    }
    EXPECT_FALSE(HeatLayerHeatmap(lab_->heat).playerPath.empty());
}

}  // namespace
