#include "h264/yuv.hpp"

#include <immintrin.h>

namespace kivo::h264 {
namespace {

// Halved luma weights: (2x) >> 16 equals x >> 15, and the halves fit the
// signed 16-bit lanes of _mm_madd_epi16.
const __m128i kLumaWeights = _mm_setr_epi16(5983, 20127, 2032, 0, 5983, 20127, 2032, 0);
const __m128i kCbWeights = _mm_setr_epi16(-6596, -22188, 28784, 0, -6596, -22188, 28784, 0);
const __m128i kCrWeights = _mm_setr_epi16(28784, -26145, -2639, 0, 28784, -26145, -2639, 0);

// Adds lanes 0+1 and 2+3 of `a` and of `b`: the per-pixel dot products that
// _mm_madd_epi16 leaves as two halves.
__m128i add_pairs(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Y of the four pixels in `px` as 32-bit lanes.
__m128i luma4(__m128i px) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), kLumaWeights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), kLumaWeights);
    const __m128i sum = _mm_add_epi32(add_pairs(lo, hi), _mm_set1_epi32(16384));
    return _mm_add_epi32(_mm_srai_epi32(sum, 15), _mm_set1_epi32(16));
}

void luma16(const std::uint8_t* rgba, std::uint8_t* y) {
    const auto* in = reinterpret_cast<const __m128i*>(rgba);
    const __m128i a = _mm_packs_epi32(luma4(_mm_loadu_si128(in)), luma4(_mm_loadu_si128(in + 1)));
    const __m128i b = _mm_packs_epi32(luma4(_mm_loadu_si128(in + 2)), luma4(_mm_loadu_si128(in + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(a, b));
}

// Cb, Cr, Cb, Cr of the two 2 x 2 blocks under four pixels of two rows.
__m128i chroma2(__m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    // Lanes 0..3 of each: the block's sums of R, G, B, A.
    const __m128i block0 = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
    const __m128i block1 = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
    const __m128i sums = _mm_unpacklo_epi64(block0, block1);
    // Cb0, Cb1, Cr0, Cr1 before rounding.
    const __m128i raw = add_pairs(_mm_madd_epi16(sums, kCbWeights), _mm_madd_epi16(sums, kCrWeights));
    const __m128i scaled =
        _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(raw, _mm_set1_epi32(131072)), 18), _mm_set1_epi32(128));
    return _mm_shuffle_epi32(scaled, _MM_SHUFFLE(3, 1, 2, 0));
}

void chroma16(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* c) {
    const auto* t = reinterpret_cast<const __m128i*>(top);
    const auto* b = reinterpret_cast<const __m128i*>(bottom);
    const __m128i first = _mm_packs_epi32(chroma2(_mm_loadu_si128(t), _mm_loadu_si128(b)),
                                          chroma2(_mm_loadu_si128(t + 1), _mm_loadu_si128(b + 1)));
    const __m128i second = _mm_packs_epi32(chroma2(_mm_loadu_si128(t + 2), _mm_loadu_si128(b + 2)),
                                           chroma2(_mm_loadu_si128(t + 3), _mm_loadu_si128(b + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c), _mm_packus_epi16(first, second));
}

// The same formulas one 2 x 2 block at a time, for the columns after the last
// whole group of 16.
void block_scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* y_top, std::uint8_t* y_bottom,
                  std::uint8_t* c) {
    int sr = 0, sg = 0, sb = 0;
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t* t = top + 4 * i;
        const std::uint8_t* b = bottom + 4 * i;
        y_top[i] = luma_of(t[0], t[1], t[2]);
        y_bottom[i] = luma_of(b[0], b[1], b[2]);
        sr += t[0] + b[0];
        sg += t[1] + b[1];
        sb += t[2] + b[2];
    }
    c[0] = cb_of(sr, sg, sb);
    c[1] = cr_of(sr, sg, sb);
}

// The same 16-bit weights in both halves of 256-bit vectors: AVX2 works on
// two 128-bit lanes side by side, so each step above runs on twice the
// pixels. Made inside the functions, so that a processor without AVX2 never
// runs an AVX2 instruction to build them.
#define KIVO_AVX2 __attribute__((target("avx2")))

KIVO_AVX2 inline __m256i twice(__m128i half) { return _mm256_broadcastsi128_si256(half); }

// Packing works within each 128-bit lane; this puts the 4-byte groups back
// in order (lane 0 held groups 0, 2, 4, 6; lane 1 groups 1, 3, 5, 7).
KIVO_AVX2 inline __m256i in_order(__m256i packed) {
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Y of the eight pixels in `px` as 32-bit lanes.
KIVO_AVX2 inline __m256i luma8(__m256i px, __m256i weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), weights);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), weights);
    const __m256i sum = _mm256_add_epi32(_mm256_hadd_epi32(lo, hi), _mm256_set1_epi32(16384));
    return _mm256_add_epi32(_mm256_srai_epi32(sum, 15), _mm256_set1_epi32(16));
}

KIVO_AVX2 void luma32(const std::uint8_t* rgba, std::uint8_t* y) {
    const __m256i weights = twice(kLumaWeights);
    const auto* in = reinterpret_cast<const __m256i*>(rgba);
    const __m256i a = _mm256_packs_epi32(luma8(_mm256_loadu_si256(in), weights),
                                         luma8(_mm256_loadu_si256(in + 1), weights));
    const __m256i b = _mm256_packs_epi32(luma8(_mm256_loadu_si256(in + 2), weights),
                                         luma8(_mm256_loadu_si256(in + 3), weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), in_order(_mm256_packus_epi16(a, b)));
}

// Cb, Cr of the four 2 x 2 blocks under eight pixels of two rows, in order.
KIVO_AVX2 inline __m256i chroma4(const __m256i* t, const __m256i* b, __m256i cb_weights, __m256i cr_weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_loadu_si256(t), bottom = _mm256_loadu_si256(b);
    const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero));
    const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero));
    const __m256i first = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8));
    const __m256i second = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8));
    const __m256i sums = _mm256_unpacklo_epi64(first, second);
    const __m256i raw = _mm256_hadd_epi32(_mm256_madd_epi16(sums, cb_weights), _mm256_madd_epi16(sums, cr_weights));
    const __m256i scaled = _mm256_add_epi32(
        _mm256_srai_epi32(_mm256_add_epi32(raw, _mm256_set1_epi32(131072)), 18), _mm256_set1_epi32(128));
    return _mm256_shuffle_epi32(scaled, _MM_SHUFFLE(3, 1, 2, 0));
}

KIVO_AVX2 void chroma32(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* c) {
    const __m256i cb_weights = twice(kCbWeights), cr_weights = twice(kCrWeights);
    const auto* t = reinterpret_cast<const __m256i*>(top);
    const auto* b = reinterpret_cast<const __m256i*>(bottom);
    const __m256i first = _mm256_packs_epi32(chroma4(t, b, cb_weights, cr_weights),
                                             chroma4(t + 1, b + 1, cb_weights, cr_weights));
    const __m256i second = _mm256_packs_epi32(chroma4(t + 2, b + 2, cb_weights, cr_weights),
                                              chroma4(t + 3, b + 3, cb_weights, cr_weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), in_order(_mm256_packus_epi16(first, second)));
}

// The columns of a pair of rows that whole groups of 32 cover; returns how
// many that is.
KIVO_AVX2 std::size_t nv12_rows32(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* y_top,
                                  std::uint8_t* y_bottom, std::uint8_t* c, std::size_t w) {
    std::size_t x = 0;
    for (; x + 32 <= w; x += 32) {
        luma32(top + 4 * x, y_top + x);
        luma32(bottom + 4 * x, y_bottom + x);
        chroma32(top + 4 * x, bottom + 4 * x, c + x);
    }
    return x;
}

// The whole picture: 32 pixels a step when `wide`, then 16, then one block at a time.
void nv12_picture(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> nv12, bool wide) {
    const std::size_t w = width;
    std::uint8_t* chroma = nv12.data() + w * height;
    for (std::size_t row = 0; row + 1 < height; row += 2) {
        const std::uint8_t* top = rgba.data() + row * w * 4;
        const std::uint8_t* bottom = top + w * 4;
        std::uint8_t* y_top = nv12.data() + row * w;
        std::uint8_t* y_bottom = y_top + w;
        std::uint8_t* c = chroma + row / 2 * w;
        std::size_t x = wide ? nv12_rows32(top, bottom, y_top, y_bottom, c, w) : 0;
        for (; x + 16 <= w; x += 16) {
            luma16(top + 4 * x, y_top + x);
            luma16(bottom + 4 * x, y_bottom + x);
            chroma16(top + 4 * x, bottom + 4 * x, c + x);
        }
        for (; x + 1 < w; x += 2) block_scalar(top + 4 * x, bottom + 4 * x, y_top + x, y_bottom + x, c + x);
    }
}

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The inverse coefficients split as 65536 k + c with c in 16 bits, so that
// _mm_madd_epi16 gives every product exactly:
//   76309 = 65536 + 10773,  117489 = 131072 - 13583,
//   -34925 = -65536 + 30611, 138439 = 131072 + 7367.
const __m128i kRedParts = _mm_setr_epi16(10773, -13583, 10773, -13583, 10773, -13583, 10773, -13583);
const __m128i kGreenParts = _mm_setr_epi16(10773, -13975, 10773, -13975, 10773, -13975, 10773, -13975);
const __m128i kGreenRest = _mm_setr_epi16(30611, 32768 - 65536, 30611, 32768 - 65536, 30611, 32768 - 65536, 30611,
                                          32768 - 65536);
const __m128i kBlueParts = _mm_setr_epi16(10773, 7367, 10773, 7367, 10773, 7367, 10773, 7367);

// ((whole << 16) + parts + half) >> 16 for four lanes, `whole` being the
// low or high four 16-bit lanes of `whole16`.
template <bool High>
__m128i finish4(__m128i whole16, __m128i parts, __m128i half) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i shifted = High ? _mm_unpackhi_epi16(zero, whole16) : _mm_unpacklo_epi16(zero, whole16);
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(shifted, parts), half), 16);
}

// One channel of eight pixels, clamped to 0..255 in 16-bit lanes.
__m128i channel8(__m128i whole16, __m128i a, __m128i b, __m128i weights, __m128i extra_lo, __m128i extra_hi,
                 __m128i half) {
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), extra_lo);
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), extra_hi);
    return _mm_packs_epi32(finish4<false>(whole16, lo, half), finish4<true>(whole16, hi, half));
}

// Eight pixels: Y', U', V' in 16-bit lanes (chroma already doubled up).
void rgba8(__m128i y, __m128i u, __m128i v, __m128i& r8, __m128i& g8, __m128i& b8) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768);
    r8 = channel8(_mm_add_epi16(y, _mm_add_epi16(v, v)), y, v, kRedParts, zero, zero, half);
    // G: 65536 (Y' - V') + 10773 Y' - 13975 U' + 30611 V', with the rounding
    // half carried by the (V', 1) pair: 32768 - 65536 plus 65536 from below.
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i rest_lo = _mm_madd_epi16(_mm_unpacklo_epi16(v, ones), kGreenRest);
    const __m128i rest_hi = _mm_madd_epi16(_mm_unpackhi_epi16(v, ones), kGreenRest);
    g8 = channel8(_mm_sub_epi16(_mm_add_epi16(y, ones), v), y, u, kGreenParts, rest_lo, rest_hi, zero);
    b8 = channel8(_mm_add_epi16(y, _mm_add_epi16(u, u)), y, u, kBlueParts, zero, zero, half);
}

// Sixteen pixels from their luma and one chroma pair each.
void rgba16_of(__m128i y, __m128i cb16, __m128i cr16, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sixteen = _mm_set1_epi16(16), centre = _mm_set1_epi16(128);
    __m128i r[2], g[2], b[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i yy = _mm_sub_epi16(half ? _mm_unpackhi_epi8(y, zero) : _mm_unpacklo_epi8(y, zero), sixteen);
        const __m128i uu = _mm_sub_epi16(half ? _mm_unpackhi_epi8(cb16, zero) : _mm_unpacklo_epi8(cb16, zero), centre);
        const __m128i vv = _mm_sub_epi16(half ? _mm_unpackhi_epi8(cr16, zero) : _mm_unpacklo_epi8(cr16, zero), centre);
        rgba8(yy, uu, vv, r[half], g[half], b[half]);
    }
    const __m128i red = _mm_packus_epi16(r[0], r[1]), green = _mm_packus_epi16(g[0], g[1]),
                  blue = _mm_packus_epi16(b[0], b[1]), alpha = _mm_set1_epi8(char(0xFF));
    const __m128i rg_lo = _mm_unpacklo_epi8(red, green), rg_hi = _mm_unpackhi_epi8(red, green);
    const __m128i ba_lo = _mm_unpacklo_epi8(blue, alpha), ba_hi = _mm_unpackhi_epi8(blue, alpha);
    auto* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst, _mm_unpacklo_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(rg_hi, ba_hi));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(rg_hi, ba_hi));
}

__m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

void write_pixel(std::uint8_t* out, int y, int cb, int cr) {
    const Rgb8 p = rgb_of(y, cb, cr);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = 255;
}

// One output row; `Shift` is 1 where two pixels share a chroma pair, 0 where each has its own.
template <int Shift>
void rgba_row(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint32_t width,
              std::uint8_t* out) {
    const std::size_t whole = width / 16 * 16;
    std::size_t c = 0;
    for (; c < whole; c += 16, out += 64) {
        if constexpr (Shift == 1) {
            const __m128i cb8 = load8(cb + c / 2), cr8 = load8(cr + c / 2);
            rgba16_of(load16(y + c), _mm_unpacklo_epi8(cb8, cb8), _mm_unpacklo_epi8(cr8, cr8), out);
        } else {
            rgba16_of(load16(y + c), load16(cb + c), load16(cr + c), out);
        }
    }
    for (; c < width; ++c, out += 4) write_pixel(out, y[c], cb[c >> Shift], cr[c >> Shift]);
}

}  // namespace

void rgba_to_nv12(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> nv12) {
    nv12_picture(rgba, width, height, nv12, has_avx2());
}

void rgba_to_nv12_16(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                     std::span<std::uint8_t> nv12) {
    nv12_picture(rgba, width, height, nv12, false);
}

void yuv420_to_rgba(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height,
                    std::span<std::uint8_t> rgba) {
    for (std::size_t r = 0; r < height; ++r) {
        const std::ptrdiff_t c_row = std::ptrdiff_t(r / 2) * planes.c_stride;
        rgba_row<1>(planes.y + std::ptrdiff_t(r) * planes.y_stride, planes.cb + c_row, planes.cr + c_row, width,
                    rgba.data() + r * width * 4);
    }
}

void yuv444_to_rgba(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height,
                    std::span<std::uint8_t> rgba) {
    for (std::size_t r = 0; r < height; ++r) {
        const std::ptrdiff_t c_row = std::ptrdiff_t(r) * planes.c_stride;
        rgba_row<0>(planes.y + std::ptrdiff_t(r) * planes.y_stride, planes.cb + c_row, planes.cr + c_row, width,
                    rgba.data() + r * width * 4);
    }
}

}  // namespace kivo::h264
