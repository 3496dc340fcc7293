#pragma once
// How far the page moved between two grabs of the same region.

#include <cstdint>
#include <optional>

#include "core/image.hpp"

namespace kivo::scroll {

struct Movement {
    std::uint32_t shift = 0;   // rows the page moved up; 0 is the end of the page
    std::uint32_t footer = 0;  // rows at the bottom that stayed put
    bool operator==(const Movement&) const = default;
};

// None when the frames cannot be matched. Rows that stay put at the top
// (header) and bottom (footer), each at most 40% of the rows, are left out of
// the search; of equally good shifts the smallest wins.
std::optional<Movement> find_movement(const RgbaImage& prev, const RgbaImage& cur);

}  // namespace kivo::scroll
