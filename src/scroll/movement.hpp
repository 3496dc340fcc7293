#pragma once
// How far the page moved between two grabs of the same region.

#include <cstdint>
#include <optional>

#include "core/image.hpp"

namespace kivo::scroll {

struct Movement {
    std::uint32_t shift = 0;  // rows the page moved up; 0 is the end of the page
    // Rows at the bottom that stayed put, blank ones too. Blank rows may be the
    // page's own, between its lines, so a seam is cut above all of them.
    std::uint32_t still = 0;
    // A fixed footer: the still rows, when something is drawn in them. Blank
    // rows alone are no footer.
    std::uint32_t footer = 0;
    bool operator==(const Movement&) const = default;
};

// None when the frames cannot be matched. Rows that stay put at the top and
// bottom, each at most 40% of the rows, are left out of the search; of equally
// good shifts the smallest wins. A new grab with nothing drawn where the old one
// had lines is the end of the page too: it scrolled past its last line.
std::optional<Movement> find_movement(const RgbaImage& prev, const RgbaImage& cur);

}  // namespace kivo::scroll
