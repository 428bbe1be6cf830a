// After a clear the kit holds back the clear and the opaque images drawn
// over it and writes them in one pass when the pixels are needed. Whatever
// is drawn, in whatever order, the frame must come out as if every call had
// been written at once, and memory the frame lives in must get it when the
// program asks.
#include <cstdint>
#include <string>
#include <vector>

#include "kit_image_files.h"

namespace kit_image_test {
namespace {

constexpr std::size_t kFramePixels = std::size_t(kKitScreenWidth) * kKitScreenHeight;

// Distinct colours with black blocks in them, so keying on black shows.
Pixels Speckled(int w, int h, std::uint32_t salt, std::uint32_t alpha = 0xFF) {
    Pixels p;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool black = ((x / 7) + (y / 5) + salt) % 4 == 0;
            const std::uint32_t rgb = (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u ^ salt) & 0xFFFFFF;
            const std::uint32_t a = alpha == 0xFF ? 0xFF : (x * 37 + y * 11 + salt) & 0xFF;
            p.push_back(a << 24 | (black ? 0 : (rgb | 0x010101)));
        }
    }
    return p;
}

class KitFrameLayers : public KitImageFixture {
protected:
    void SetUp() override {
        KitImageFixture::SetUp();
        // The frame image's shape: opaque all round a black hole.
        Pixels frame = Speckled(640, 480, 1);
        for (int y = 16; y < 464; ++y)
            for (int x = 32; x < 416; ++x) frame[y * 640 + x] = 0xFF000000u;
        images_ = {
            LoadBytes("frame.png", Png(640, 480, frame, false)),
            LoadBytes("background.png", Png(384, 448, Speckled(384, 448, 2), false)),
            LoadBytes("large.png", Png(700, 500, Speckled(700, 500, 3), false)),
            LoadBytes("small.png", Png(37, 23, Speckled(37, 23, 4), false)),
            LoadBytes("alpha.png", Png(20, 20, Speckled(20, 20, 5, 0), true)),
        };
        noise_ = LoadBytes("noise.png", Png(640, 480, Speckled(640, 480, 6), false));
        for (int handle : images_) ASSERT_GT(handle, 0);
        ASSERT_GT(noise_, 0);
    }

    // The frame's memory filled with something a missed clear would show.
    void Scribble() {
        KitFinishFrame();
        KitDrawImage(0, 0, noise_, 0);
        KitFinishFrame();
    }

    static Pixels WholeFrame() {
        const std::uint32_t* f = KitFramePixels();
        return Pixels(f, f + kFramePixels);
    }

    std::vector<int> images_;
    int noise_ = 0;
};

struct Op {
    enum Kind { kImage, kRect, kClear } kind;
    int image, x, y, flag;
};

void Replay(const std::vector<Op>& ops, const std::vector<int>& images, bool eager) {
    for (const Op& op : ops) {
        switch (op.kind) {
            case Op::kImage: KitDrawImage(op.x, op.y, images[op.image], op.flag); break;
            case Op::kRect: KitDrawRect(op.x, op.y, op.x + 30, op.y + 20, 0x123456u, op.flag); break;
            case Op::kClear: KitClear(); break;
        }
        if (eager) KitFinishFrame();
    }
}

TEST_F(KitFrameLayers, HeldBackDrawingEndsAsIfDrawnAtOnce) {
    // The bench's own frame first, then mixes of every kind of drawing.
    std::vector<std::vector<Op>> sequences = {{
        {Op::kClear, 0, 0, 0, 0},
        {Op::kImage, 0, 0, 0, 1},
        {Op::kImage, 1, 32, 20, 0},
        {Op::kImage, 1, 32, -428, 0},
        {Op::kImage, 4, 300, 200, 1},
        {Op::kRect, 0, 298, 198, 0},
    }};
    unsigned seed = 2024u;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int s = 0; s < 300; ++s) {
        std::vector<Op> ops = {{Op::kClear, 0, 0, 0, 0}};
        const int count = 1 + next(14);
        for (int i = 0; i < count; ++i) {
            const int pick = next(20);
            const Op::Kind kind = pick < 16 ? Op::kImage : pick < 19 ? Op::kRect : Op::kClear;
            ops.push_back({kind, next(5), next(1400) - 760, next(1000) - 520, next(2)});
        }
        sequences.push_back(ops);
    }
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        SCOPED_TRACE("sequence " + std::to_string(s));
        Scribble();
        Replay(sequences[s], images_, true);
        const Pixels expected = WholeFrame();
        Scribble();
        Replay(sequences[s], images_, false);
        ASSERT_EQ(WholeFrame(), expected);
    }
}

TEST_F(KitFrameLayers, MemoryHandedOverHoldsTheFrameOnceFinished) {
    Pixels mine(kFramePixels, 0x00ABCDEFu);
    KitUseFrameMemory(mine.data());
    KitClear();
    KitDrawImage(0, 0, images_[0], 1);
    KitDrawImage(32, 20, images_[1], 0);
    KitFinishFrame();
    const Pixels drawn = mine;
    KitUseFrameMemory(nullptr);

    Scribble();
    KitClear();
    KitDrawImage(0, 0, images_[0], 1);
    KitFinishFrame();
    KitDrawImage(32, 20, images_[1], 0);
    EXPECT_EQ(drawn, WholeFrame());
}

TEST_F(KitFrameLayers, AClearStaysWithTheMemoryItWasMadeIn) {
    Scribble();
    KitClear();
    Pixels mine(kFramePixels, 0x00ABCDEFu);
    KitUseFrameMemory(mine.data());
    KitFinishFrame();
    EXPECT_EQ(mine, Pixels(kFramePixels, 0x00ABCDEFu)) << "the clear came after the frame moved";
    KitUseFrameMemory(nullptr);
    EXPECT_EQ(WholeFrame(), Pixels(kFramePixels, 0u));
}

TEST_F(KitFrameLayers, EndingTheKitKeepsWhatWasDrawnFromItsImages) {
    const Pixels small = Speckled(37, 23, 4);
    KitClear();
    KitDrawImage(5, 7, images_[3], 0);
    KitEnd();  // releases the image the frame still holds back
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(KitPixel(5 + x, 7 + y), small[y * 37 + x] & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(KitPixel(4, 7), 0u);
    ASSERT_EQ(KitStart(), 0);
}

}  // namespace
}  // namespace kit_image_test
