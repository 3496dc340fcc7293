#pragma once
// The brand's two colours, shared by the icon tile and the installer artwork.

#include <cairo.h>

#include "core/color.hpp"

namespace kivo::icon {

inline constexpr Rgb8 kBrandCoral{255, 94, 98};
inline constexpr Rgb8 kBrandViolet{124, 77, 255};

// Coral at offset 0 and violet at offset 1 on a cairo gradient.
inline void add_brand_stops(cairo_pattern_t* gradient) {
    auto stop = [gradient](double offset, Rgb8 c) {
        cairo_pattern_add_color_stop_rgb(gradient, offset, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    };
    stop(0, kBrandCoral);
    stop(1, kBrandViolet);
}

}  // namespace kivo::icon
