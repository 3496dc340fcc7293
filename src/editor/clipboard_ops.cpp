// What the editor exchanges with the system clipboard: the rendered picture,
// one mark (as a picture, remembered so that it pastes back as a mark), and
// pasted pictures.

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "editor/editor.hpp"
#include "editor/extent.hpp"
#include "editor/pixels.hpp"
#include "editor/render/kept_render.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;
using model::Kind;

namespace {

// How far a copied mark's picture reaches beyond its box.
float copy_margin(const Annotation& a) {
    switch (a.kind.tag()) {
        case Tag::Arrow: return a.width * 2.2f + 5.0f;
        case Tag::Line:
        case Tag::Rect:
        case Tag::Ellipse:
        case Tag::Magnify: return a.width * 0.5f + 1.0f;
        default: return 0.0f;
    }
}

// A pasted picture shown at its own size, upright: its pixels as they are.
bool shown_as_is(const Annotation& a) {
    const auto* image = a.kind.get<Kind::Image>();
    return image && image->img && a.rotation == 0.0f && image->w == float(image->img->width) &&
           image->h == float(image->img->height);
}

}  // namespace

Notice Editor::copy_picture() {
    copied.reset();
    commit_edit();
    // Encoded for the clipboard, then dropped: rendered into the kept storage.
    const render::KeptRender rendered(*picture, annotations, effects);
    if (auto put = clipboard->put_image(rendered.image()); !put)
        return Notice::failed("Copy failed: " + put.error().text());
    return Notice::done("Image copied to clipboard");
}

Notice Editor::copy_selection(std::size_t index) {
    commit_edit();
    if (index >= annotations.size()) return copy_picture();
    Annotation mark = annotations[index];

    std::optional<RgbaImage> shown;
    if (shown_as_is(mark)) {
        shown = *mark.kind.get<Kind::Image>()->img;
    } else {
        const model::Box b = grown(model::turned_box(mark), copy_margin(mark));
        const float lo_x = std::floor(b.min_x), lo_y = std::floor(b.min_y);
        const float hi_x = std::ceil(b.max_x), hi_y = std::ceil(b.max_y);
        if (render::is_pixel_effect(mark)) {
            // What an effect shows is the picture under it.
            const float w = float(picture->width), h = float(picture->height);
            const float cx0 = std::clamp(lo_x, 0.0f, w), cx1 = std::clamp(hi_x, 0.0f, w);
            const float cy0 = std::clamp(lo_y, 0.0f, h), cy1 = std::clamp(hi_y, 0.0f, h);
            if (cx1 > cx0 && cy1 > cy0)
                shown = crop_rendered(*picture, annotations, std::uint32_t(cx0), std::uint32_t(cy0),
                                      std::uint32_t(cx1 - cx0), std::uint32_t(cy1 - cy0));
        } else {
            const float w = std::max(hi_x - lo_x, 1.0f), h = std::max(hi_y - lo_y, 1.0f);
            if (w <= float(kMaxCanvasWidth) && h <= float(kMaxCanvasHeight)) {
                Annotation alone = mark;
                model::translate(alone, -lo_x, -lo_y);
                shown = render::render_picture(RgbaImage::filled(std::uint32_t(w), std::uint32_t(h)),
                                               std::span(&alone, 1), plain_effects());
            }
        }
    }
    // The mark is remembered even when the clipboard refuses its picture.
    // Nothing is read of the clipboard, whose owner may be another program
    // that answers late or never: a picture put there comes back with the
    // same pixels, so its fingerprint is known; a clipboard left as it was is
    // watched for changing hands instead.
    CopiedElement copy{std::nullopt, {}, std::move(mark), 0};
    if (shown && clipboard->put_image(*shown)) copy.fingerprint = picture_fingerprint(*shown);
    else copy.changed = clipboard->watch();
    copied = std::move(copy);
    return Notice::done("Element copied — paste to duplicate it");
}

bool Editor::paste_element() {
    if (!copied || copied->fingerprint) return false;
    return paste_element(std::nullopt);
}

bool Editor::paste_element(std::optional<std::uint64_t> on_clipboard) {
    if (!copied) return false;
    const bool same = copied->fingerprint ? on_clipboard == copied->fingerprint : copied->changed && !copied->changed();
    if (!same) {
        copied.reset();
        return false;
    }
    const std::uint32_t n = ++copied->pastes;
    Annotation mark = copied->mark;
    model::translate(mark, 16.0f * float(n), 16.0f * float(n));
    push_undo();
    annotations.push_back(std::move(mark));
    selected = annotations.size() - 1;
    effects_stale = true;
    touch();
    swap_back_from_highlight();
    area.reset();
    tool = Tool::Select;
    return true;
}

std::string paste_notice(std::size_t n) {
    if (n == 1) return "Image pasted — drag to move, pull the corner to resize";
    return fmt::format("{} images pasted — drag to move, pull a corner to resize", n);
}

void Editor::paste_images(std::vector<RgbaImage> pictures) {
    std::erase_if(pictures, [](const RgbaImage& p) { return p.empty(); });
    if (pictures.empty()) return;
    commit_edit();
    push_undo();
    const float cw = float(picture->width), ch = float(picture->height);
    const float step = std::round(std::max(std::min(cw, ch) * 0.04f, 12.0f));
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const float w = float(pictures[k].width), h = float(pictures[k].height);
        const float s = (w <= cw && h <= ch) ? 1.0f : std::min(0.8f * cw / w, 0.8f * ch / h);
        const P pos{std::round((cw - w * s) / 2.0f) + float(k) * step, std::round((ch - h * s) / 2.0f) + float(k) * step};
        Kind::Image image{pos, w * s, h * s, std::make_shared<const RgbaImage>(std::move(pictures[k]))};
        annotations.push_back(Annotation{Kind{std::move(image)}, to_straight(color), width, false, 0.0f});
    }
    selected = annotations.size() - 1;
    swap_back_from_highlight();
    area.reset();
    tool = Tool::Select;
}

}  // namespace kivo::editor
