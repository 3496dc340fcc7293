/*
 * Paints effect marks into an RGBA picture and works out how little must be repainted when the
 * list of marks changes. A full render copies the source and runs the marks over it in list order.
 * For an edit, stale_regions compares the old and new lists, and reapply_pixel_effects restores
 * the rectangles it returns from the base picture and paints them again. The regions must come
 * from the same new list and picture size, because marks are applied whole, not clipped to a
 * region.
 */
#include "editor/render/pixel_effects.hpp"

#include <algorithm>

#include "core/bands.hpp"
#include "core/fatal.hpp"
#include "editor/render/effects.hpp"

namespace kivo::editor::render {

using model::Kind;

// Has to agree with the branches of apply_pixel_effect: a kind handled there but missing here
// would be dropped by effect_marks, and its changes would never be repainted.
bool is_pixel_effect(const model::Annotation& a) {
    switch (a.kind.tag()) {
    case Kind::Tag::Blur:
    case Kind::Tag::Spotlight:
    case Kind::Tag::Magnify:
    case Kind::Tag::Fill: return true;
    default: return false;
    }
}

RgbaImage apply_pixel_effects(const RgbaImage& picture, std::span<const model::Annotation> annotations) {
    RgbaImage out;
    apply_pixel_effects_into(picture, annotations, out);
    return out;
}

namespace {

void apply_pixel_effect(RgbaImage& out, const model::Annotation& a) {
    if (const auto* b = a.kind.get<Kind::Blur>()) {
        const PixelRegion r = pixel_region(b->a.x, b->a.y, b->b.x, b->b.y, out.width, out.height);
        if (b->style == model::BlurStyle::Pixelate)
            pixelate(out, r, b->strength);
        else
            gaussian(out, r, b->strength);
    } else if (const auto* s = a.kind.get<Kind::Spotlight>()) {
        spotlight(out, pixel_region(s->a.x, s->a.y, s->b.x, s->b.y, out.width, out.height));
    } else if (const auto* m = a.kind.get<Kind::Magnify>()) {
        magnify(out, m->a.x, m->a.y, m->b.x, m->b.y, m->zoom);
    } else if (const auto* f = a.kind.get<Kind::Fill>()) {
        fill(out, f->seed.x, f->seed.y, f->tolerance, a.color);
    }
}

// Upper bounds are exclusive, so columns 0 to 10 and 10 to 20 only touch and do not overlap. The
// empty tests are needed: a rectangle with x0 = x1 = 5 would otherwise pass against 0 to 10.
bool overlap(const PixelRegion& a, const PixelRegion& b) {
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool contains(const PixelRegion& outer, const PixelRegion& inner) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// An empty side is ignored, or its coordinates would stretch the box.
PixelRegion bounding(const PixelRegion& a, const PixelRegion& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Keeps list order. Dropping the other marks first means that editing one of them makes nothing
// stale.
std::vector<model::Annotation> effect_marks(std::span<const model::Annotation> marks) {
    std::vector<model::Annotation> out;
    for (const model::Annotation& a : marks)
        if (is_pixel_effect(a)) out.push_back(a);
    return out;
}

// Adds `r` to the set, merging it with every rectangle it overlaps (and
// those with each other) into their bounding box, so the set stays disjoint.
void add_region(std::vector<PixelRegion>& set, PixelRegion r) {
    if (r.empty()) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = set.begin(); it != set.end(); ++it) {
            if (!overlap(*it, r)) continue;
            r = bounding(r, *it);
            set.erase(it);
            merged = true;
            // The scan starts over because the erase invalidated the iterator and the larger box
            // may now touch rectangles already passed.
            break;
        }
    }
    set.push_back(r);
}

}  // namespace

void apply_pixel_effects_in_place(RgbaImage& out, std::span<const model::Annotation> annotations) {
    for (const model::Annotation& a : annotations) apply_pixel_effect(out, a);
}

void apply_pixel_effects_into(const RgbaImage& picture, std::span<const model::Annotation> annotations, RgbaImage& out) {
    out.width = picture.width;
    out.height = picture.height;
    out.pixels.resize(picture.pixels.size());
    // A Gaussian blur first in the list reads its region from the picture
    // and writes all of it, so that region is not copied beforehand.
    const auto first = std::find_if(annotations.begin(), annotations.end(), is_pixel_effect);
    const Kind::Blur* blur = first == annotations.end() ? nullptr : first->kind.get<Kind::Blur>();
    // Only the first effect can read the untouched source; later ones must see its result in
    // `out`. Pixelate works in place, so it needs its pixels copied first.
    const bool from_picture = blur && blur->style == model::BlurStyle::Gaussian;
    const PixelRegion skip =
        from_picture ? pixel_region(blur->a.x, blur->a.y, blur->b.x, blur->b.y, out.width, out.height) : PixelRegion{};
    const std::size_t row = std::size_t(picture.width) * 4;
    for_row_bands(picture.width, picture.height, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint8_t* from = picture.at(0, y);
            std::uint8_t* to = out.at(0, y);
            if (skip.empty() || y < skip.y0 || y >= skip.y1) {
                std::copy_n(from, row, to);
                continue;
            }
            // With a width of 100 and a skip from 10 to 30, this copies bytes 0 to 40 and the next
            // line bytes 120 to 400.
            std::copy_n(from, std::size_t(skip.x0) * 4, to);
            std::copy(from + std::size_t(skip.x1) * 4, from + row, to + std::size_t(skip.x1) * 4);
        }
    });
    if (from_picture) gaussian(picture, out, skip, blur->strength);
    // Resumes just after the blur already done; the marks before it are not effects.
    apply_pixel_effects_in_place(out, annotations.subspan(from_picture ? std::size_t(first - annotations.begin()) + 1 : 0));
}

PixelRegion effect_reach(const model::Annotation& a, std::uint32_t width, std::uint32_t height) {
    if (const auto* b = a.kind.get<Kind::Blur>()) return pixel_region(b->a.x, b->a.y, b->b.x, b->b.y, width, height);
    if (const auto* m = a.kind.get<Kind::Magnify>()) return pixel_region(m->a.x, m->a.y, m->b.x, m->b.y, width, height);
    // Spotlight and Fill end up here, as would an effect with no branch above: the whole picture
    // is the cautious answer.
    if (is_pixel_effect(a)) return {0, 0, width, height};
    return {};
}

std::vector<PixelRegion> stale_regions(std::span<const model::Annotation> before_all,
                                       std::span<const model::Annotation> after_all, std::uint32_t width,
                                       std::uint32_t height) {
    const std::vector<model::Annotation> before = effect_marks(before_all), after = effect_marks(after_all);
    // The marks that changed lie between the longest common start and end.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    // Subtracting head stops a mark from counting at both ends. Going from [A] to [A, A], head is
    // 1 and tail stays 0, so the second A is stale; without the bound tail would be 1 and the
    // addition missed.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    std::vector<PixelRegion> set;
    // Old reaches need restoring and new ones painting, so both lists contribute.
    for (std::size_t i = head; i < before.size() - tail; ++i) add_region(set, effect_reach(before[i], width, height));
    for (std::size_t i = head; i < after.size() - tail; ++i) add_region(set, effect_reach(after[i], width, height));
    // A mark whose reach overlaps a stale region may come out differently, and
    // works from everything it reaches: the region takes in its whole reach.
    for (bool grown = true; grown;) {
        grown = false;
        for (const model::Annotation& a : after) {
            const PixelRegion reach = effect_reach(a, width, height);
            for (const PixelRegion& r : set) {
                if (!overlap(r, reach) || contains(r, reach)) continue;
                add_region(set, reach);
                grown = true;
                // add_region has changed the set being walked, so the walk must stop. Some
                // rectangle now contains this reach for good, so each mark grows the set at most
                // once and the loop ends.
                break;
            }
        }
    }
    return set;
}

void reapply_pixel_effects(RgbaImage& shown, const RgbaImage& base, std::span<const model::Annotation> after,
                           std::span<const PixelRegion> regions) {
    KIVO_CHECK(shown.width == base.width && shown.height == base.height, "shown picture of another size");
    for (const PixelRegion& r : regions) {
        if (r.empty()) continue;
        // This wipes earlier effects too, so unchanged marks here must be painted again, in list
        // order.
        for (std::uint32_t y = r.y0; y < r.y1; ++y)
            std::copy_n(base.at(r.x0, y), std::size_t(r.x1 - r.x0) * 4, shown.at(r.x0, y));
        // Every mark that overlaps a region lies wholly inside it.
        for (const model::Annotation& a : after)
            if (overlap(r, effect_reach(a, shown.width, shown.height))) apply_pixel_effect(shown, a);
    }
}

}  // namespace kivo::editor::render
