#pragma once
// The recorder benchmarks' test picture: a tall page of text lines, and the
// window of it that shows at a scroll offset.

#include <cstdint>

#include "core/image.hpp"
#include "editor/render/text/draw.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::recorder {

inline RgbaImage scrolling_text_page(std::uint32_t width, std::uint32_t height) {
    editor::render::Pixmap page = editor::render::Pixmap::from_straight(RgbaImage::filled(width, height, 0xFFFFFFFF));
    static const char* kLines[] = {
        "The frame channel holds four pictures; a recording never waits on it.",
        "Each GIF frame keeps only the rectangle that changed since the last one.",
        "NeuQuant learns a palette of at most 256 colours from a sample of the pixels.",
        "int main() { return write_gif(frames, path, stop, 256, 0, std::nullopt) ? 0 : 1; }",
        "Delays are differences of rounded times, so they never drift: 7, 7, 6, 7, 7, 6.",
    };
    int n = 0;
    for (std::uint32_t y = 12; y + 30 < height; y += 30, ++n) {
        const std::uint32_t colour = n % 7 == 0 ? editor::render::pack_rgba(30, 90, 200, 255)
                                                : editor::render::pack_rgba(34, 34, 40, 255);
        editor::render::rasterize_text(page, float(40 + (n % 3) * 24), float(y), kLines[n % 5], 18, colour);
    }
    return page.to_straight();
}

// `height` rows of the page from row `top` on.
inline RgbaImage page_window(const RgbaImage& page, std::uint32_t height, std::uint32_t top) {
    RgbaImage frame;
    frame.width = page.width;
    frame.height = height;
    const std::size_t row = std::size_t(page.width) * 4;
    const auto* start = page.pixels.data() + std::size_t(top) * row;
    frame.pixels.assign(start, start + row * height);
    return frame;
}

}  // namespace kivo::recorder
