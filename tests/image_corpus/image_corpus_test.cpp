// One picture in every kind of PNG, JPEG, BMP, TGA and DDS that ImageMagick
// writes (make_corpus.sh), each loaded through the kit and held to
// ImageMagick's own decode of it, pixel for pixel. Both JPEG readers are the
// system's libjpeg, so JPEGs match exactly too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kit/image_store.h"
#include "kit/kit.h"
#include "tests/image_corpus/file_kind.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Variant {
    std::string file;
    std::string kind;
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::string rule;
};

// gtest names a failing case by its file, not by the struct's bytes.
void PrintTo(const Variant& v, std::ostream* out) { *out << v.file << " (" << v.kind << ")"; }

std::string CorpusPath(const std::string& name) { return std::string(IMAGE_CORPUS_DIR) + "/" + name; }

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Variant> ReadManifest() {
    std::vector<Variant> variants;
    std::ifstream in(CorpusPath("corpus.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Variant v;
        std::string alpha;
        if (fields >> v.file >> v.kind >> v.width >> v.height >> alpha >> v.rule) {
            v.alpha = alpha == "yes";
            variants.push_back(v);
        }
    }
    return variants;
}

// The tool's RGBA bytes as 0xAARRGGBB, with the tool's known misreadings of
// a few BMP layouts undone. It widens 4-bit channels by shifting (15 reads
// 240, not 255) and a 1-bit alpha to 128; the kit widens both to full scale,
// as it does for every channel narrower than a byte. Undoing one asserts that
// the reference is exactly what that misreading gives.
std::vector<std::uint32_t> Expected(const Bytes& rgba, const std::string& rule) {
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        std::uint32_t r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
        if (rule == "tool-reads-4bit-as-shifted") {
            EXPECT_EQ((r | g | b | a) & 0x0F, 0u) << "a 4-bit value the tool did not read as shifted";
            r |= r >> 4, g |= g >> 4, b |= b >> 4, a |= a >> 4;
        } else if (rule == "tool-reads-1bit-alpha-as-half") {
            EXPECT_TRUE(a == 0 || a == 128) << "a 1-bit alpha the tool did not read as 0 or 128: " << a;
            a = a ? 255 : 0;
        } else {
            EXPECT_EQ(rule, "exact");
        }
        pixels.push_back((a << 24) | (r << 16) | (g << 8) | b);
    }
    return pixels;
}

class ToolWrittenImage : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0);
    }
    void TearDown() override { KitEnd(); }
};

TEST_P(ToolWrittenImage, LoadsAsTheToolDecodesIt) {
    const Variant& v = GetParam();
    EXPECT_EQ(CorpusFileKind(ReadBytes(CorpusPath(v.file))), v.kind) << "the tool wrote another kind than asked";

    const int handle = KitLoadImage(CorpusPath(v.file).c_str(), 0);
    ASSERT_GT(handle, 0) << KitLastImageFailureText();
    const KitImage* image = KitFindImage(handle);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, v.width);
    ASSERT_EQ(image->height, v.height);
    // Without alpha, black is the image's transparent colour when drawn.
    EXPECT_EQ(image->hasAlpha, v.alpha);

    const std::vector<std::uint32_t> expected = Expected(ReadBytes(CorpusPath(v.file + ".rgba")), v.rule);
    ASSERT_EQ(expected.size(), image->pixels.size());
    int differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (image->pixels[i] == expected[i]) continue;
        if (++differing <= 5) {
            ADD_FAILURE() << "pixel (" << i % v.width << ", " << i / v.width << "): kit " << std::hex
                          << image->pixels[i] << ", tool " << expected[i];
        }
    }
    EXPECT_EQ(differing, 0) << "pixels that differ from the tool's decode";
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& info) {
    std::string name = info.param.file;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ToolWrittenImage, ::testing::ValuesIn(ReadManifest()), VariantName);

// Without its manifest the table above would be empty and pass unseen.
TEST(ImageCorpus, ManifestIsThere) {
    EXPECT_FALSE(ReadManifest().empty()) << "no variants in " << CorpusPath("corpus.txt");
}

}  // namespace
