#include "media_fixture.h"

#include <png.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "kit/kit.h"
#include "lab/media/png_write.h"

std::string MediaPlugin(const std::string& name) {
    return std::string(MEDIA_TEST_PLUGINS) + "/lib" + name + ".so";
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lab-media-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Bands of colours, `band` pixels each, across or down the image.
void WriteBands(const std::string& path, int width, int height, std::vector<std::uint32_t> colours,
                int band, bool across) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int i = (across ? x : y) / band;
            pixels[static_cast<std::size_t>(y) * width + x] = colours[static_cast<std::size_t>(i) % colours.size()];
        }
    }
    ASSERT_TRUE(WritePng(path, width, height, pixels.data(), false)) << path;
}

}  // namespace

void WriteFewColourImages(const std::string& folder) {
    const std::string image = folder + "/Image";
    std::filesystem::create_directories(image);
    WriteBands(image + "/frame.png", 640, 480, {0x203040, 0x304050, 0x404860}, 40, true);
    WriteBands(image + "/back_ground.png", 384, 448,
               {0x102030, 0x183048, 0x204060, 0x285078, 0x306090, 0x3870A8, 0x4080C0, 0x4890D8}, 16, false);
    WriteBands(image + "/player.png", 32, 32, {0x40E040, 0x20A020}, 8, true);
    WriteBands(image + "/shot.png", 8, 8, {0xE0E0E0}, 8, true);
    WriteBands(image + "/media_boss.png", 48, 48, {0xC03030, 0xE06060, 0xA02020}, 16, false);
    WriteBands(image + "/media_shot.png", 16, 16, {0xFFD040, 0xFF8000}, 4, true);
}

bool RunHostFrames(const std::string& boss, int frames, std::uint8_t pad,
                   const std::function<void(const FrameView&)>& onFrame) {
    std::string error;
    HostFight* fight = OpenHostFight(boss, &error);
    if (fight == nullptr) {
        ADD_FAILURE() << error;
        return false;
    }
    for (int f = 0; f < frames; ++f) {
        StepHostFight(fight, pad, true);
        onFrame(FrameView{f, KitFramePixels(), HostFightSimulation(fight), HostFightLastFrameStats(fight)});
    }
    CloseHostFight(fight);
    return true;
}

void MediaTest::SetUp() {
    startFolder_ = std::filesystem::current_path().string();
    KitUseHeadless(1);
    ASSERT_EQ(KitStart(), 0) << KitStartError();
}

void MediaTest::TearDown() {
    KitEnd();
    std::filesystem::current_path(startFolder_);
}

void MediaTest::RunIn(const std::string& folder) { std::filesystem::current_path(folder); }

double Psnr(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const double d = static_cast<double>((a[i] >> shift) & 0xFF) - static_cast<double>((b[i] >> shift) & 0xFF);
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * static_cast<double>(a.size()));
    if (mse == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::uint32_t> ReadPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}
