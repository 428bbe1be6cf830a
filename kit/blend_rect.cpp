#include "kit/blend_rect.h"

#include <initializer_list>


#if defined(__x86_64__)
#include <immintrin.h>
#define KIT_BLEND_AVX2 1
#endif

namespace {

// v / 255 rounded, for v up to 255 * 255, in each 16-bit lane at once.
std::uint32_t DivideLanesBy255(std::uint32_t v, std::uint32_t laneMask) {
    v += 0x00800080u & laneMask;
    return ((v + ((v >> 8) & laneMask)) >> 8) & laneMask;
}

// The rounding makes both ends exact, so the loop needs no branch. Red and
// blue share one multiply, green takes another.
void BlendRow(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = src[i];
        const std::uint32_t a = s >> 24;
        const std::uint32_t d = dst[i];
        const std::uint32_t inv = 255 - a;
        const std::uint32_t rb = (s & 0x00FF00FF) * a + (d & 0x00FF00FF) * inv;
        const std::uint32_t g = ((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * inv;
        dst[i] = DivideLanesBy255(rb, 0x00FF00FFu) | (DivideLanesBy255(g, 0x000000FFu) << 8);
    }
}

void BlendRectPlain(std::uint32_t* dst, int dstStride, const std::uint32_t* src, int srcStride,
                    int columns, int rows) {
    for (int row = 0; row < rows; ++row) {
        BlendRow(dst + static_cast<long>(row) * dstStride, src + static_cast<long>(row) * srcStride,
                 columns);
    }
}

#ifdef KIT_BLEND_AVX2

// Eight pixels at once. Each channel pair (source, frame) is made signed by
// taking 128 off both, so one multiply-add per 16-bit lane gives
// s * a + d * (255 - a) - 128 * 255, which lies in -32640..32385 and never
// saturates; adding 32768 wraps it to the blend plus the rounding's 128
// (at most 65153). For x up to 65535, (x * 257) >> 16 equals the plain
// loop's (x + (x >> 8)) >> 8, so the result is its, lane for lane.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i s, __m256i d) {
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    // Each pixel's alpha twice for each of its colour channels, (a, a),
    // for the low and the high two pixels of each 128-bit half; the alpha
    // channel itself gets (0, 0).
    const __m256i alphaLow = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1,
                                              3, 3, 3, 3, 3, 3, -1, -1, 7, 7, 7, 7, 7, 7, -1, -1);
    const __m256i alphaHigh = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, -1, -1, 15, 15, 15, 15, 15,
                                               15, -1, -1, 11, 11, 11, 11, 11, 11, -1, -1, 15, 15,
                                               15, 15, 15, 15, -1, -1);
    // (a, a) becomes (a, 255 - a); (0, 0) becomes (0, 255), keeping the
    // frame's alpha byte, which is 0.
    const __m256i invert = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i offset = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i by257 = _mm256_set1_epi16(257);

    const __m256i sb = _mm256_xor_si256(s, bias);
    const __m256i db = _mm256_xor_si256(d, bias);
    const __m256i weightsLow = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphaLow), invert);
    const __m256i weightsHigh = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphaHigh), invert);
    const __m256i mixLow = _mm256_maddubs_epi16(weightsLow, _mm256_unpacklo_epi8(sb, db));
    const __m256i mixHigh = _mm256_maddubs_epi16(weightsHigh, _mm256_unpackhi_epi8(sb, db));
    const __m256i outLow = _mm256_mulhi_epu16(_mm256_add_epi16(mixLow, offset), by257);
    const __m256i outHigh = _mm256_mulhi_epu16(_mm256_add_epi16(mixHigh, offset), by257);
    // Back to bytes in the original pixel order; the top byte is not colour.
    return _mm256_and_si256(_mm256_packus_epi16(outLow, outHigh), _mm256_set1_epi32(0x00FFFFFF));
}

// Whole groups of eight, then the row's last one to seven pixels through a
// lane mask, so a row of any width is one pass without a scalar tail.
// (Reading and writing the frame in aligned groups instead, so that a
// sprite never loads part of what the one before it stored, was measured:
// the extra group per row cost more than the store-forwarding it saved.)
__attribute__((target("avx2"))) void BlendRectAvx2(std::uint32_t* dst, int dstStride,
                                                   const std::uint32_t* src, int srcStride,
                                                   int columns, int rows) {
    const int whole = columns & ~7;
    const int rest = columns & 7;
    const __m256i tail =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (int row = 0; row < rows; ++row) {
        std::uint32_t* d = dst + static_cast<long>(row) * dstStride;
        const std::uint32_t* s = src + static_cast<long>(row) * srcStride;
        for (int i = 0; i < whole; i += 8) {
            const __m256i out = Blend8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
        }
        if (rest != 0) {
            const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(s + whole), tail);
            const __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d + whole), tail);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(d + whole), tail, Blend8(sv, dv));
        }
    }
}

// Sixteen pixels at once, the same steps as Blend8 in 512-bit registers.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Blend16(__m512i s, __m512i d) {
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    // Blend8's byte patterns, as four words repeated in every 128-bit quarter.
    const __m512i alphaLow = _mm512_setr4_epi32(0x03030303, static_cast<int>(0xFFFF0303u),
                                                0x07070707, static_cast<int>(0xFFFF0707u));
    const __m512i alphaHigh = _mm512_setr4_epi32(0x0B0B0B0B, static_cast<int>(0xFFFF0B0Bu),
                                                 0x0F0F0F0F, static_cast<int>(0xFFFF0F0Fu));
    const __m512i invert = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i offset = _mm512_set1_epi16(static_cast<short>(0x8000));
    const __m512i by257 = _mm512_set1_epi16(257);

    const __m512i sb = _mm512_xor_si512(s, bias);
    const __m512i db = _mm512_xor_si512(d, bias);
    const __m512i weightsLow = _mm512_xor_si512(_mm512_shuffle_epi8(s, alphaLow), invert);
    const __m512i weightsHigh = _mm512_xor_si512(_mm512_shuffle_epi8(s, alphaHigh), invert);
    const __m512i mixLow = _mm512_maddubs_epi16(weightsLow, _mm512_unpacklo_epi8(sb, db));
    const __m512i mixHigh = _mm512_maddubs_epi16(weightsHigh, _mm512_unpackhi_epi8(sb, db));
    const __m512i outLow = _mm512_mulhi_epu16(_mm512_add_epi16(mixLow, offset), by257);
    const __m512i outHigh = _mm512_mulhi_epu16(_mm512_add_epi16(mixHigh, offset), by257);
    return _mm512_and_si512(_mm512_packus_epi16(outLow, outHigh), _mm512_set1_epi32(0x00FFFFFF));
}

// A row of sixteen pixels (the common bullet) is one group; the last group
// of a row is masked, which AVX-512 does for loads and stores alike.
__attribute__((target("avx512f,avx512bw"))) void BlendRectAvx512(std::uint32_t* dst, int dstStride,
                                                                 const std::uint32_t* src,
                                                                 int srcStride, int columns,
                                                                 int rows) {
    const int whole = columns & ~15;
    const int rest = columns & 15;
    const __mmask16 tail = static_cast<__mmask16>((1u << rest) - 1);
    for (int row = 0; row < rows; ++row) {
        std::uint32_t* d = dst + static_cast<long>(row) * dstStride;
        const std::uint32_t* s = src + static_cast<long>(row) * srcStride;
        for (int i = 0; i < whole; i += 16) {
            _mm512_storeu_si512(d + i, Blend16(_mm512_loadu_si512(s + i), _mm512_loadu_si512(d + i)));
        }
        if (rest != 0) {
            const __m512i sv = _mm512_maskz_loadu_epi32(tail, s + whole);
            const __m512i dv = _mm512_maskz_loadu_epi32(tail, d + whole);
            _mm512_mask_storeu_epi32(d + whole, tail, Blend16(sv, dv));
        }
    }
}

#endif

using BlendRectFunction = void (*)(std::uint32_t*, int, const std::uint32_t*, int, int, int);

// Null when the processor cannot run the path.
BlendRectFunction PathFunction(KitBlendPath path) {
#ifdef KIT_BLEND_AVX2
    __builtin_cpu_init();
    if (path == KitBlendPath::kAvx512) {
        return __builtin_cpu_supports("avx512bw") ? BlendRectAvx512 : nullptr;
    }
    if (path == KitBlendPath::kAvx2) return __builtin_cpu_supports("avx2") ? BlendRectAvx2 : nullptr;
#else
    if (path != KitBlendPath::kPlain) return nullptr;
#endif
    return BlendRectPlain;
}

// The widest the processor runs. On the bench's machines AVX-512 does a
// 16-pixel bullet row in one step and measured some 9 % faster on the whole
// frame than AVX2.
BlendRectFunction PickBlendRect() {
    for (KitBlendPath path : {KitBlendPath::kAvx512, KitBlendPath::kAvx2}) {
        if (BlendRectFunction f = PathFunction(path)) return f;
    }
    return BlendRectPlain;
}

// Chosen once, when the program loads.
const BlendRectFunction g_blendRect = PickBlendRect();

}  // namespace

void KitBlendRect(std::uint32_t* dst, int dstStride, const std::uint32_t* src, int srcStride,
                  int columns, int rows) {
    g_blendRect(dst, dstStride, src, srcStride, columns, rows);
}

bool KitBlendRectWith(KitBlendPath path, std::uint32_t* dst, int dstStride,
                      const std::uint32_t* src, int srcStride, int columns, int rows) {
    const BlendRectFunction f = PathFunction(path);
    if (f == nullptr) return false;
    f(dst, dstStride, src, srcStride, columns, rows);
    return true;
}
