#pragma once
// Drawing laid-out text in one colour into a premultiplied pixmap: upright
// straight into it, or under any transform through a canvas of its own.

#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {

// Colours here are straight RGBA packed with R in the lowest byte and A in the highest.
constexpr std::uint32_t pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

// Source-over of a solid colour at the given coverage onto one premultiplied pixel (R, G, B, A order).
void blend_coverage(std::uint8_t rgba[4], float coverage, std::uint32_t color);

// (x, y) is the top-left of the text's box; the first baseline lies one ascent below it.
void rasterize_text(Pixmap& pixmap, float x, float y, std::string_view text, float size, std::uint32_t color);
// The same onto a cairo ARGB32 image surface of the caller's own (artwork).
void rasterize_text(cairo_surface_t* surface, float x, float y, std::string_view text, float size,
                    std::uint32_t color);
// (x, y) in the transform's source space. Any transform but the identity goes through a canvas.
void draw_text(Pixmap& pixmap, float x, float y, std::string_view text, float size, std::uint32_t color,
               const Transform& transform);

// A text under a transform other than the identity, drawn on a patch of a
// target of that size as draw_text() would draw it there: laid over the
// target it gives the same pixels, and it reads nothing of the target, so
// several can be made at once on other threads. None when nothing of it lands
// on the target, and for a target or a canvas of more than one tile (those
// are drawn on the target directly).
std::optional<PixmapPatch> turned_text_patch(std::uint32_t target_width, std::uint32_t target_height, float x,
                                             float y, std::string_view text, float size, std::uint32_t color,
                                             const Transform& transform);

// Canvas size of a transformed text: measured size plus ceil(size / 2) on every side.
std::pair<std::uint32_t, std::uint32_t> text_canvas_size(std::string_view text, float size);

}  // namespace kivo::editor::render
