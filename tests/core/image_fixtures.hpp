#pragma once
// Small pictures encoded by the codec libraries themselves, for the decoder tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/image.hpp"

namespace kivo::testing {

// A picture where every pixel differs, with a few transparent and half-transparent ones.
RgbaImage pattern(std::uint32_t width, std::uint32_t height);
// The same picture with every pixel made opaque.
RgbaImage opaque(RgbaImage image);
// A picture from its RGBA bytes, rows top to bottom.
RgbaImage picture(std::uint32_t width, std::uint32_t height, std::initializer_list<std::uint8_t> rgba);

std::vector<std::uint8_t> jpeg_bytes(const RgbaImage& image, int quality);
// The picture's red channel as a grey progressive JPEG whose every AC
// coefficient has a scan of its own followed by `refinements` refinement
// scans: 1 + 63 * (1 + refinements) scans, all valid.
std::vector<std::uint8_t> many_scan_jpeg_bytes(const RgbaImage& image, int refinements);
std::vector<std::uint8_t> webp_lossless_bytes(const RgbaImage& image);
// How tiff_bytes stores the picture: 8-bit strips in each case.
enum class TiffRows {
    StraightRgba,          // unassociated alpha, top row first
    PremultipliedRgba,     // associated alpha
    Rgb,                   // alpha dropped
    StraightRgbaBottomUp,  // bottom row first
};
std::vector<std::uint8_t> tiff_bytes(const RgbaImage& image, TiffRows rows = TiffRows::StraightRgba);
// A TIFF in any sample layout, written by libtiff from raw rows (16-bit samples in host order).
struct TiffRecipe {
    std::uint32_t width, height;
    std::uint16_t photometric, bits, samples;
    std::vector<std::uint16_t> extra;  // EXTRASAMPLE_* kinds, if any
    std::uint16_t orientation;
    std::vector<std::uint8_t> rows;
};
std::vector<std::uint8_t> tiff_bytes(const TiffRecipe& recipe);
// A 4-colour GIF of `screen` size whose one frame sits at (left, top); index 3 is transparent.
struct GifFrame {
    int screen_width, screen_height, left, top, width, height;
    bool interlaced;
    std::vector<std::uint8_t> indices;  // width * height
};
std::vector<std::uint8_t> gif_bytes(const GifFrame& frame);
extern const std::uint8_t kGifPalette[4][3];

// A PNG in any colour type and depth, written by libpng from raw rows.
struct PngRecipe {
    std::uint32_t width, height;
    int colour_type, bit_depth;
    bool interlaced;
    std::vector<std::uint8_t> rows;            // packed rows, as libpng takes them
    std::vector<std::uint8_t> palette;         // RGB triples
    std::vector<std::uint8_t> palette_alpha;   // tRNS for the palette
};
std::vector<std::uint8_t> png_bytes(const PngRecipe& layout);

// Largest per-channel difference, colour ignored where both pixels are fully transparent.
int max_difference(const RgbaImage& a, const RgbaImage& b);

}  // namespace kivo::testing
