#pragma once
// Applies the marks that change the picture's own pixels (Blur, Spotlight,
// Magnify, Fill) in list order, each seeing the results of those before it.

#include <span>
#include <vector>

#include "core/image.hpp"
#include "editor/model/annotation.hpp"
#include "editor/render/effects.hpp"

namespace kivo::editor::render {

bool is_pixel_effect(const model::Annotation& a);

RgbaImage apply_pixel_effects(const RgbaImage& picture, std::span<const model::Annotation> annotations);
// The same on a picture the caller owns, in place.
void apply_pixel_effects_in_place(RgbaImage& picture, std::span<const model::Annotation> annotations);
// The same into `out`, whose storage is reused when it has the room.
void apply_pixel_effects_into(const RgbaImage& picture, std::span<const model::Annotation> annotations, RgbaImage& out);

// The pixels a pixel-effect mark reads and writes. Blur, Pixelate and Magnify
// never look outside their own rectangle, so that is all they reach; Spotlight
// darkens everything around its rectangle and Fill may spread anywhere, so
// they reach the whole picture. Other marks reach nothing.
PixelRegion effect_reach(const model::Annotation& a, std::uint32_t width, std::uint32_t height);

// The disjoint rectangles of a picture with the effect marks `before` applied
// that differ, or may differ, once `after` is applied instead: the reach of
// every mark that changed, grown by the reach of each mark of `after` that
// overlaps it (its result there depends on all it reaches). Outside them the
// two pictures are equal. Marks that are not pixel effects are passed over.
std::vector<PixelRegion> stale_regions(std::span<const model::Annotation> before, std::span<const model::Annotation> after,
                                       std::uint32_t width, std::uint32_t height);

// Brings `shown` up to date inside `regions` (from stale_regions): each region
// is copied again from `base` and the marks of `after` within it are applied.
void reapply_pixel_effects(RgbaImage& shown, const RgbaImage& base, std::span<const model::Annotation> after,
                           std::span<const PixelRegion> regions);

}  // namespace kivo::editor::render
