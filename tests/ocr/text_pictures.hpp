/*
 * Paints each given line below the last on a plain background, as input for the text recognition
 * tests.
 */
#pragma once
// Pictures of known text, drawn with the annotation text engine.

#include <cstdint>
#include <string>
#include <vector>

#include "core/image.hpp"
#include "editor/render/text/draw.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::ocr {

inline RgbaImage text_picture(const std::vector<std::string>& lines, std::uint32_t background, std::uint32_t ink,
                              std::uint32_t width = 600, std::uint32_t height = 160, float size = 22) {
    auto pixmap = editor::render::Pixmap::from_straight(RgbaImage::filled(width, height, background));
    float y = 20;
    for (const auto& line : lines) {
        editor::render::rasterize_text(pixmap, 20, y, line, size, ink);
        // At size 22 the step is 39.6: lines start at 20, 59.6 and 99.2 in the default height of
        // 160.
        y += size * 1.8f;
    }
    return pixmap.to_straight();
}

}  // namespace kivo::ocr
