#pragma once
// The brand's two colours, shared by the icon tile and the installer artwork.

#include <cairo.h>

namespace kivo::icon {

struct Rgb8 {
    unsigned char r, g, b;
};

inline constexpr Rgb8 kBrandCoral{255, 94, 98};
inline constexpr Rgb8 kBrandViolet{124, 77, 255};

// Coral at offset 0 and violet at offset 1 on a cairo gradient.
inline void add_brand_stops(cairo_pattern_t* gradient) {
    cairo_pattern_add_color_stop_rgb(gradient, 0, kBrandCoral.r / 255.0, kBrandCoral.g / 255.0,
                                     kBrandCoral.b / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, kBrandViolet.r / 255.0, kBrandViolet.g / 255.0,
                                     kBrandViolet.b / 255.0);
}

}  // namespace kivo::icon
