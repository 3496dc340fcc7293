#include "editor/render/pixel_effects.hpp"

#include "editor/render/effects.hpp"

namespace kivo::editor::render {

using model::Kind;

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
    RgbaImage out = picture;
    apply_pixel_effects_in_place(out, annotations);
    return out;
}

void apply_pixel_effects_in_place(RgbaImage& out, std::span<const model::Annotation> annotations) {
    for (const model::Annotation& a : annotations) {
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
}

}  // namespace kivo::editor::render
