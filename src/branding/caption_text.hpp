#pragma once
// Captions of the installer pictures, drawn in the program's bold text font
// (the annotation font) with cairo.

#include <cairo.h>

#include <cstdint>
#include <string_view>

namespace kivo::branding {

struct TextSize {
    double width = 0;
    double height = 0;
};

// Width of the widest line and the line height times the number of lines
// (lines split at line feeds).
TextSize measure_text(std::string_view text, double size);

// Draws `text` with the top-left of its box at (x, y) in `colour` (lowest byte
// red, then green, blue, highest byte alpha), source-over.
void rasterize_text(cairo_surface_t* canvas, double x, double y, std::string_view text, double size,
                    std::uint32_t colour);

}  // namespace kivo::branding
