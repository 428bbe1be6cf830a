// Files that would make a careless loader hang, read without end or eat
// memory: cut short at any byte, not regular files at all, or far larger
// than any image. Each must come back as -1, promptly.
#include <filesystem>
#include <string>
#include <vector>

#include "kit/image_file.h"
#include "kit_image_files.h"

namespace kit_image_test {
namespace {

const Pixels kColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};

Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return b;
}

// A 3x2 PNG with an optional chunk (gAMA) between its header and its data:
// a cut inside that chunk used to leave the PNG decoder reading the same
// bytes again and again.
Bytes PngWithGamma() {
    PngSpec spec;
    spec.width = 3, spec.height = 2, spec.gamma = true;
    spec.rows.resize(2);
    for (int i = 0; i < 6; ++i)
        for (int s : {16, 8, 0}) spec.rows[i / 3].push_back((kColours[i] >> s) & 0xFF);
    return PngOf(spec);
}

using KitImageHostile = KitImageFixture;

TEST_F(KitImageHostile, EveryFileCutShortIsRefused) {
    Bytes dds = DdsHeader(3, 2, kDdsRgb, nullptr, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    for (std::uint32_t c : kColours)
        for (int s : {0, 8, 16}) dds.push_back((c >> s) & 0xFF);
    const struct { const char* name; Bytes file; } samples[] = {
        {"png", Png(3, 2, kColours, false)},
        {"png_with_gamma", PngWithGamma()},
        {"bmp", Bmp24(3, 2, kColours)},
        {"bmp_32", Bmp32(3, 2, kColours, 0, 0xFF000000)},
        {"jpeg", Jpeg16x8()},
        {"tga", Tga(3, 2, kColours, 24, false)},
        {"tga_run_length", Tga(3, 2, kColours, 32, false, true)},
        {"dds", dds},
    };
    for (const auto& sample : samples) {
        ASSERT_GT(LoadBytes(sample.name, sample.file), 0) << sample.name << " whole";
        for (std::size_t keep = 0; keep < sample.file.size(); ++keep) {
            const Bytes cut(sample.file.begin(), sample.file.begin() + keep);
            EXPECT_EQ(LoadBytes(sample.name, cut), -1) << sample.name << " cut to " << keep << " bytes";
        }
    }
}

// The smallest file that hung the loader: a PNG signature, its header, and
// the start of a gAMA chunk whose body and CRC are missing.
TEST_F(KitImageHostile, PngCutInsideAChunkBeforeItsDataIsRefused) {
    const Bytes cut = FromHex("89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b55"
                              "0000000467414d41");
    ASSERT_EQ(cut.size(), 41u);
    EXPECT_EQ(LoadBytes("cut.png", cut), -1);
}

// A valid PNG followed by zeros (a sparse file, so the test writes little):
// up to the size limit it loads, one byte over it is refused unread.
TEST_F(KitImageHostile, FilesOverTheSizeLimitAreRefused) {
    const std::string atLimit = Write("at_limit.png", Png(3, 2, kColours, false));
    std::filesystem::resize_file(atLimit, kKitMaxImageFileBytes);
    EXPECT_GT(KitLoadImage(atLimit.c_str(), 0), 0);

    const std::string overLimit = Write("over_limit.png", Png(3, 2, kColours, false));
    std::filesystem::resize_file(overLimit, kKitMaxImageFileBytes + 1);
    EXPECT_EQ(KitLoadImage(overLimit.c_str(), 0), -1);
}

}  // namespace
}  // namespace kit_image_test
