#pragma once
// The area a fill started at one point reaches: the 4-connected pixels whose
// every channel stays within a tolerance of the seed pixel's colour.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/image.hpp"

namespace kivo::editor::render {

struct FillMask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint64_t> bits;  // bit y * width + x
    // Bounding box, maxima exclusive.
    std::uint32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    bool taken(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = std::size_t(y) * width + x;
        return (bits[i >> 6] >> (i & 63)) & 1;
    }
    std::size_t count() const;
};

// None when the seed lies outside the picture.
std::optional<FillMask> flood_fill_mask(const RgbaImage& picture, float seed_x, float seed_y, float tolerance);

}  // namespace kivo::editor::render
