// What the editor exchanges with the system clipboard: the rendered picture,
// a copied mark pasted back as a mark (its copy is element_copy.cpp's), and
// pasted pictures.

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "editor/editor.hpp"
#include "editor/model/geometry.hpp"
#include "editor/render/kept_render.hpp"

namespace kivo::editor {

using model::Kind;

Notice Editor::copy_picture() {
    copied.reset();
    commit_edit();
    // Encoded for the clipboard, then dropped: rendered into the kept storage.
    const render::KeptRender rendered(*picture, annotations, effects);
    if (auto put = put_on_clipboard(rendered.image()); !put)
        return Notice::failed("Copy failed: " + put.error().text());
    return Notice::done("Image copied to clipboard");
}

bool Editor::paste_element() {
    // While the copy's worker runs, what it left on the clipboard is not known yet.
    if (copying_element() || !copied || copied->fingerprint) return false;
    return paste_element(std::nullopt);
}

bool Editor::paste_element(std::optional<std::uint64_t> on_clipboard) {
    if (copying_element() || !copied) return false;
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
