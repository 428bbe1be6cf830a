// The kit's own nearest-neighbour scaling of the frame to a full-screen
// window: where the frame lies, and which frame pixel each screen pixel shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/frame_scale.h"
#include "kit/kit.h"

namespace {

struct FitCase {
    const char* what;
    int width, height;
    FrameFit fit;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.what << " " << c.width << "x" << c.height; }

TEST(FrameFitTest, LargestFourByThreeRectangleCentred) {
    const FitCase cases[] = {
        {"the frame's own size", 640, 480, {0, 0, 640, 480}},
        {"twice, integer", 1280, 960, {0, 0, 1280, 960}},
        {"4:3 but not a multiple", 1024, 768, {0, 0, 1024, 768}},
        {"wide: bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
        {"tall: bars above and below", 800, 1000, {0, 200, 800, 600}},
        {"odd leftover goes right", 1281, 960, {0, 0, 1280, 960}},
        {"smaller than the frame", 320, 240, {0, 0, 320, 240}},
        {"nothing", 0, 768, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const FrameFit fit = FitFrame(c.width, c.height);
        EXPECT_EQ(fit.x, c.fit.x) << ::testing::PrintToString(c);
        EXPECT_EQ(fit.y, c.fit.y) << ::testing::PrintToString(c);
        EXPECT_EQ(fit.width, c.fit.width) << ::testing::PrintToString(c);
        EXPECT_EQ(fit.height, c.fit.height) << ::testing::PrintToString(c);
    }
}

// A frame whose every pixel names its own position, scaled into a target
// pre-filled with a marker: each target pixel must hold the frame pixel
// under its centre, and the bars must keep the marker.
class FrameScaleTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kMarker = 0xFF00FF00u;

    void SetUp() override {
        frame_.resize(kKitScreenWidth * kKitScreenHeight);
        for (int y = 0; y < kKitScreenHeight; ++y) {
            for (int x = 0; x < kKitScreenWidth; ++x) frame_[y * kKitScreenWidth + x] = (y << 12) | x;
        }
        map_ = std::make_unique<FrameScaleMap>();
    }

    void ExpectScaled(int width, int height) {
        const int pitchPixels = width + 3;  // rows padded, as a window surface may be
        std::vector<std::uint32_t> target(static_cast<size_t>(pitchPixels) * height, kMarker);
        MakeFrameScaleMap(map_.get(), width, height);
        ScaleFrameNearest(map_.get(), frame_.data(), target.data(), pitchPixels * 4);
        const FrameFit fit = map_->fit;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < pitchPixels; ++x) {
                const std::uint32_t got = target[static_cast<size_t>(y) * pitchPixels + x];
                const bool inside = x >= fit.x && x < fit.x + fit.width && y >= fit.y && y < fit.y + fit.height;
                if (!inside) {
                    ASSERT_EQ(got, kMarker) << "bar at " << x << "," << y << " of " << width << "x" << height;
                    continue;
                }
                const int sx = ((2 * (x - fit.x) + 1) * kKitScreenWidth) / (2 * fit.width);
                const int sy = ((2 * (y - fit.y) + 1) * kKitScreenHeight) / (2 * fit.height);
                ASSERT_EQ(got, static_cast<std::uint32_t>((sy << 12) | sx))
                    << x << "," << y << " of " << width << "x" << height;
            }
        }
    }

    std::vector<std::uint32_t> frame_;
    std::unique_ptr<FrameScaleMap> map_;
};

TEST_F(FrameScaleTest, EachPixelShowsTheFramePixelUnderItsCentre) {
    ExpectScaled(640, 480);
    ExpectScaled(1024, 768);
    ExpectScaled(1920, 1080);
    ExpectScaled(800, 1000);
    ExpectScaled(333, 250);
}

TEST_F(FrameScaleTest, IntegerScaleRepeatsEachPixelAsASquare) {
    const int width = 1280, height = 960;
    std::vector<std::uint32_t> target(static_cast<size_t>(width) * height, kMarker);
    MakeFrameScaleMap(map_.get(), width, height);
    ScaleFrameNearest(map_.get(), frame_.data(), target.data(), width * 4);
    for (const auto& p : {std::pair{0, 0}, std::pair{639, 479}, std::pair{321, 17}}) {
        const std::uint32_t expected = (p.second << 12) | p.first;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                EXPECT_EQ(target[static_cast<size_t>(2 * p.second + dy) * width + 2 * p.first + dx], expected)
                    << p.first << "," << p.second;
            }
        }
    }
}

}  // namespace
