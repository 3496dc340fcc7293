#pragma once
// Applies the marks that change the picture's own pixels (Blur, Spotlight,
// Magnify, Fill) in list order, each seeing the results of those before it.

#include <span>

#include "core/image.hpp"
#include "editor/model/annotation.hpp"

namespace kivo::editor::render {

bool is_pixel_effect(const model::Annotation& a);

RgbaImage apply_pixel_effects(const RgbaImage& picture, std::span<const model::Annotation> annotations);
// The same on a picture the caller owns, in place.
void apply_pixel_effects_in_place(RgbaImage& picture, std::span<const model::Annotation> annotations);

}  // namespace kivo::editor::render
