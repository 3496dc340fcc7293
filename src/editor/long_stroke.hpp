#pragma once
// A pen or highlighter stroke of very many points, as the canvas shows it.
// The toolkit would lay out every one of its segments on the UI thread each
// time the canvas is drawn again (millions of vertices, seconds of work), so
// such a stroke is rasterised on a worker into one picture of its coverage at
// the zoom it is seen at (of the part that is shown, when the whole would not
// fit a picture at that zoom), which the canvas shows as a texture. The
// stored points are never changed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/image.hpp"
#include "editor/model/annotation.hpp"
#include "editor/model/geometry.hpp"

namespace kivo::editor {

// Strokes with more points than this are drawn from their picture.
inline constexpr std::size_t kLongStrokePoints = 50'000;
// The most pixels a stroke's picture holds, and its longest side; a stroke
// larger on screen is drawn for the part shown, or smaller and shown stretched.
inline constexpr std::uint64_t kLongStrokePixels = std::uint64_t(3840) * 2160;
inline constexpr std::uint32_t kLongStrokeSide = 8192;

// A Pen or Highlight with more than kLongStrokePoints points.
bool is_long_stroke(const model::Annotation& a);

struct StrokePicture {
    // Straight RGBA: the stroke's colour everywhere, its coverage in alpha.
    RgbaImage pixels;
    model::Box box;  // the picture rectangle the pixels cover
};

// The stroke as the canvas paints it at `zoom` screen pixels per picture
// pixel: at least one pixel wide, a highlighter four times its width at alpha
// 110/255; round ends and joins; where it crosses itself it is no darker (as
// saved). Its rotation is left to whoever shows it. Only its part inside
// `within` (picture pixels, in the stroke's unturned frame) when given: a
// stroke reaching far beyond what is shown is drawn for what is shown, at the
// zoom. At most `max_pixels` pixels: a larger stroke is drawn smaller. Empty
// when no point is a number or its box is not, when its box does not reach
// into `within`, and when `given_up` turns true while it is drawn.
StrokePicture draw_long_stroke(const model::Annotation& a, float zoom, std::uint64_t max_pixels = kLongStrokePixels,
                               std::optional<model::Box> within = std::nullopt,
                               const std::atomic<bool>* given_up = nullptr);

}  // namespace kivo::editor
