#pragma once
// The linear (triangle) enlargement of a small picture onto a rectangle of a
// larger one, in fixed point: sample positions as the resizer's linear
// filter places them, edges held, each result within one level of its
// floating-point result. The strong blur enlarges its shrunken copy back
// over a whole 4K picture; in floating point that was the bulk of a render.

#include "core/image.hpp"
#include "editor/render/effects.hpp"

namespace kivo::editor::render {

// Replaces the pixels of `region` of `picture` by `small` enlarged to the
// region's size. `small` is no larger than the region on either axis (a
// programming error otherwise); the region lies inside the picture.
void enlarge_linear(const RgbaImage& small, RgbaImage& picture, PixelRegion region);

}  // namespace kivo::editor::render
