#pragma once
// The effects that change the picture's own pixels, each on the upright
// rectangle of two corners. Coordinates are picture pixels; pixel (x, y)
// covers [x, x + 1) x [y, y + 1).

#include <array>
#include <cstdint>
#include <optional>

#include "core/color.hpp"
#include "core/image.hpp"

namespace kivo::editor::render {

// The pixels x0 <= x < x1, y0 <= y < y1 of a rectangle, cut to the picture.
struct PixelRegion {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const PixelRegion&) const = default;
};

PixelRegion pixel_region(float ax, float ay, float bx, float by, std::uint32_t width, std::uint32_t height);

// Strength is measured in units of the picture's size: max(floor(max(W, H) / 120), 8).
std::uint32_t picture_scale(std::uint32_t width, std::uint32_t height);
std::uint32_t pixelate_block_size(float strength, std::uint32_t scale);
float gaussian_sigma(float strength, std::uint32_t scale);
// The strength that keeps a Blur mark covering the same share of a picture
// whose scale went from `old_scale` to `new_scale` when it was resized by
// `factor`: a redaction must not grow weaker when the picture grows.
float resized_strength(float strength, float factor, std::uint32_t old_scale, std::uint32_t new_scale);

// The region shrunk to width x height (each at most the region's own) by
// averaging boxes of whole pixels, rounded to nearest; in `spare`'s storage,
// whose old pixels are all written over.
RgbaImage box_shrink(const RgbaImage& picture, PixelRegion region, std::uint32_t width, std::uint32_t height,
                     RgbaImage&& spare = {});

void pixelate(RgbaImage& picture, PixelRegion region, float strength);
void gaussian(RgbaImage& picture, PixelRegion region, float strength);
// The same read from `source` and written over `picture`, a picture of the
// same size (or `source` itself); outside the region `picture` is left as it is.
void gaussian(const RgbaImage& source, RgbaImage& picture, PixelRegion region, float strength);
// A strong blur goes through a shrunken copy of the region, blurred, that is
// then enlarged linearly over it (enlarge.hpp): that copy, or none for a blur
// worked out where it lies. The copy takes `spare`'s storage, which is left
// alone when there is no copy.
std::optional<RgbaImage> shrunk_gaussian(const RgbaImage& source, PixelRegion region, float strength,
                                         RgbaImage&& spare = {});
void spotlight(RgbaImage& picture, PixelRegion region);
void magnify(RgbaImage& picture, float ax, float ay, float bx, float by, float zoom);
// Paints the area a fill from the seed reaches; nothing when the seed is outside.
void fill(RgbaImage& picture, float seed_x, float seed_y, float tolerance, Rgba8 color);

}  // namespace kivo::editor::render
