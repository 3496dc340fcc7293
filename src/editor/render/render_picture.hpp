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

// Whether render_picture() would give back `picture` itself, byte for byte:
// no marks, no border, no shadow, and every pixel opaque (premultiplying and
// back is exact only for those).
bool render_leaves_unchanged(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                             const model::Effects& effects);

// The border's width in whole pixels (halves away from zero; negative and not-a-number give 0).
std::uint32_t border_pixels(float border_width);
// Margin m and drop d of the shadow around a W' x H' picture.
std::uint32_t shadow_margin(std::uint32_t width, std::uint32_t height);
std::uint32_t shadow_drop(std::uint32_t margin);

}  // namespace kivo::editor::render
