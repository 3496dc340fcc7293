#pragma once
// The one routine that turns a picture, its marks and its picture-wide
// effects into the finished RGBA picture: pixel effects, vector marks, border,
// drop shadow. Any thread may call it; what it leaves behind is memory for
// its next call (the working pixmap's block, kept by the thread), never
// pixels that reach a later result.

#include <cstdint>
#include <span>

#include "core/image.hpp"
#include "core/png_rows.hpp"
#include "editor/model/project.hpp"

namespace kivo::editor::render {

RgbaImage render_picture(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                         const model::Effects& effects);
// The same into `out`, whose storage is reused when it has the room (a
// caller rendering one picture after another keeps one buffer); every pixel
// of it is written.
void render_picture(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                    const model::Effects& effects, RgbaImage& out);

// Whether render_picture() would give back `picture` itself, byte for byte:
// no marks, no border, no shadow, and every pixel opaque (premultiplying and
// back is exact only for those).
bool render_leaves_unchanged(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                             const model::Effects& effects);
// Whether render_picture() only takes the picture through the premultiplied
// form and back, a row at a time: no marks, no border, no shadow. An encoder
// can then write it from the picture itself, each row through
// rendered_row_conversion(), without a rendered copy of the whole picture.
bool render_is_round_trip(std::span<const model::Annotation> annotations, const model::Effects& effects);
// What such a render does to each row of a picture `width` pixels wide.
RowConversion rendered_row_conversion(std::uint32_t width);

// The border's width in whole pixels (halves away from zero; negative and not-a-number give 0).
std::uint32_t border_pixels(float border_width);
// Margin m and drop d of the shadow around a W' x H' picture.
std::uint32_t shadow_margin(std::uint32_t width, std::uint32_t height);
std::uint32_t shadow_drop(std::uint32_t margin);

}  // namespace kivo::editor::render
