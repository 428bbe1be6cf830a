// One colour channel of a packed pixel, given by its bit mask: DDS and BMP
// files describe their 16- and 32-bit layouts this way.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// How a channel of fewer than 8 bits is widened to 0-255. Both give 0 for 0
// and 255 for all ones (a 5-bit 31, a 4-bit 15, a 1-bit 1); in between they
// differ by one at most (5-bit 24 is 197 rounded, 198 repeated).
enum class KitWiden {
    kRound,       // v * 255 / max, rounded to nearest
    kRepeatBits,  // the bits repeated into the low ones: 5-bit abcde is abcdeabc,
                  // as ImageMagick reads BMP and as DXT endpoints are widened
};

// Reads the channel scaled to 0-255; more than 8 bits are rounded to nearest.
// A mask with gaps in it (0x00F0F000, say) is read as its set bits packed
// together, so the value never exceeds what its bits can hold and never
// spills into another channel.
class KitChannel {
public:
    explicit KitChannel(std::uint32_t mask, KitWiden widen = KitWiden::kRound) : mask_(mask) {
        if (mask == 0) return;
        shift_ = std::countr_zero(mask);
        bits_ = std::popcount(mask);
        contiguous_ = std::countr_one(mask >> shift_) == bits_;
        max_ = (std::uint64_t{1} << bits_) - 1;
        if (bits_ >= 8) return;
        for (std::uint32_t v = 0; v <= max_; ++v) {
            std::uint32_t wide = (v * 255 + static_cast<std::uint32_t>(max_) / 2) / static_cast<std::uint32_t>(max_);
            if (widen == KitWiden::kRepeatBits) {
                wide = 0;
                for (int s = 8 - bits_; s > -bits_; s -= bits_) wide |= s >= 0 ? v << s : v >> -s;
            }
            narrow_[v] = static_cast<std::uint8_t>(wide);
        }
    }
    std::uint32_t mask() const { return mask_; }
    // absent is what a channel without a mask reads as.
    std::uint32_t Read(std::uint32_t pixel, std::uint32_t absent) const {
        if (mask_ == 0) return absent;
        const std::uint64_t v = contiguous_ ? (pixel & mask_) >> shift_ : Gather(pixel);
        if (bits_ < 8) return narrow_[v];
        if (bits_ == 8) return static_cast<std::uint32_t>(v);
        return static_cast<std::uint32_t>((v * 255 + max_ / 2) / max_);
    }

private:
    std::uint64_t Gather(std::uint32_t pixel) const {
        std::uint64_t v = 0;
        int at = 0;
        for (std::uint32_t m = mask_; m != 0; m &= m - 1, ++at) {
            v |= std::uint64_t((pixel >> std::countr_zero(m)) & 1) << at;
        }
        return v;
    }

    std::uint32_t mask_ = 0;
    int shift_ = 0;
    int bits_ = 0;
    bool contiguous_ = true;
    std::uint64_t max_ = 0;
    std::array<std::uint8_t, 128> narrow_{};  // the 0-255 value of each value of fewer than 8 bits
};
