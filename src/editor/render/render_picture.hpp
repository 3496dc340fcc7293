#pragma once
// The one routine that turns a picture, its marks and its picture-wide
// effects into the finished RGBA picture: pixel effects, vector marks, border,
// drop shadow. Keeps no state; any thread may call it.

#include <cstdint>
#include <span>

#include "core/image.hpp"
#include "editor/model/project.hpp"

namespace kivo::editor::render {

RgbaImage render_picture(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                         const model::Effects& effects);

// The finishing stages on their own, for callers and tests.
std::uint32_t border_pixels(float border_width);
RgbaImage add_border(const RgbaImage& image, std::uint32_t b, model::Rgba color);
// Margin m and drop d of the shadow around a W' x H' picture.
std::uint32_t shadow_margin(std::uint32_t width, std::uint32_t height);
std::uint32_t shadow_drop(std::uint32_t margin);
RgbaImage add_shadow(const RgbaImage& image);
// Lays `top` over `bottom` at (x, y) with the straight-alpha over blend.
void blend_over(RgbaImage& bottom, const RgbaImage& top, std::uint32_t x, std::uint32_t y);

}  // namespace kivo::editor::render
