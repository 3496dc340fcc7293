// The area selection: copying, cutting, deleting and picking it up, with the
// hole it leaves filled from its surroundings or left transparent.

#include <algorithm>
#include <map>

#include "editor/editor.hpp"
#include "editor/model/geometry.hpp"
#include "editor/pixels.hpp"
#include "editor/render/flood_fill.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;
using model::Kind;

namespace {

// The colour that fills a lifted area: the ring of pixels around it when 85
// percent of the ring shares one colour (5 bits a channel), else transparent.
model::Rgba auto_fill_color(const RgbaImage& p, AreaRect r) {
    // x1 and y1 are one past the area, so they also name the first column and row of the ring
    // beyond it.
    const std::uint32_t x1 = r.x + r.w, y1 = r.y + r.h;
    std::vector<const std::uint8_t*> ring;
    // Rows reach one pixel past both sides and so take in the corners: for x = 10, w = 5 they run
    // from 9 to 15, clipped to the picture.
    const auto row = [&](std::uint32_t y) {
        for (std::uint32_t x = r.x > 0 ? r.x - 1 : 0; x < std::min(x1 + 1, p.width); ++x) ring.push_back(p.at(x, y));
    };
    // Columns span the area's own height, because the rows already counted the corners.
    const auto column = [&](std::uint32_t x) {
        for (std::uint32_t y = r.y; y < y1; ++y) ring.push_back(p.at(x, y));
    };
    if (r.y > 0) row(r.y - 1);
    if (y1 < p.height) row(y1);
    if (r.x > 0) column(r.x - 1);
    if (x1 < p.width) column(x1);
    // An area that covers the whole picture has no ring. Returning here also keeps max_element
    // below from seeing an empty map.
    if (ring.empty()) return {0, 0, 0, 0};

    // Dropping the low three bits lets near-equal colours count together: 200 and 207 both become
    // 25.
    const auto quantised = [](const std::uint8_t* px) {
        return std::uint32_t(px[0] >> 3) | std::uint32_t(px[1] >> 3) << 5 | std::uint32_t(px[2] >> 3) << 10 |
               std::uint32_t(px[3] >> 3) << 15;
    };
    std::map<std::uint32_t, std::size_t> counts;
    for (const std::uint8_t* px : ring) ++counts[quantised(px)];
    const auto winner = std::ranges::max_element(counts, {}, &std::pair<const std::uint32_t, std::size_t>::second);
    // Whole-number percent test: in a ring of 40 pixels, 34 matches pass (3400 against 3400) and
    // 33 do not.
    if (winner->second * 100 < ring.size() * 85) return {0, 0, 0, 0};
    // The fill is a real pixel of the winning group, not the rounded key, so it matches the
    // surroundings exactly in at least one place.
    const auto first = std::ranges::find_if(ring, [&](const std::uint8_t* px) { return quantised(px) == winner->first; });
    return {(*first)[0], (*first)[1], (*first)[2], (*first)[3]};
}

Annotation image_mark(RgbaImage piece, AreaRect r, model::Rgba color, float width) {
    Kind::Image image{{float(r.x), float(r.y)}, float(r.w), float(r.h), std::make_shared<const RgbaImage>(std::move(piece))};
    return Annotation{Kind{std::move(image)}, color, width, false, 0.0f};
}

}  // namespace

RgbaImage Editor::render_area(AreaRect r) const {
    return crop_rendered(*picture, annotations, r.x, r.y, r.w, r.h);
}

std::optional<Notice> Editor::copy_area() {
    const auto r = area_rect();
    if (!r) return std::nullopt;
    commit_edit();
    copied.reset();
    if (auto put = put_on_clipboard(render_area(*r)); !put) return Notice::failed("Copy failed: " + put.error().text());
    return Notice::done("Area copied to clipboard");
}

std::optional<Notice> Editor::cut_area() {
    const auto r = area_rect();
    if (!r) return std::nullopt;
    // A refused cut is taken back without a trace in the history.
    auto undo_before = undo_stack;
    // Both stacks are saved before lift_area pushes its undo state.
    auto redo_before = redo_stack;
    Lifted lifted = lift_area(*r);
    copied.reset();
    if (auto put = put_on_clipboard(lifted.piece); !put) {
        // undo() needs the state lift_area pushed, so the saved stacks go back after it, not
        // before.
        undo();
        undo_stack = std::move(undo_before);
        redo_stack = std::move(redo_before);
        return Notice::failed("Cut failed: " + put.error().text());
    }
    return Notice::done("Area cut — paste to place it");
}

void Editor::delete_area() {
    if (const auto r = area_rect()) lift_area(*r);
}

// Turns the area into a selected image mark at the same place, ready to be moved. Both branches
// have pushed an undo state by the end, which is why drag_start marks the following move as
// already pushed.
bool Editor::pick_up_area(bool copy) {
    const auto r = area_rect();
    if (!r) return false;
    Lifted lifted;
    if (copy) {
        commit_edit();
        lifted.piece = render_area(*r);
        push_undo();
        // A copy leaves the other marks alone and goes on top of them.
        lifted.index = annotations.size();
    } else {
        lifted = lift_area(*r);
    }
    annotations.insert(annotations.begin() + std::ptrdiff_t(lifted.index),
                       image_mark(std::move(lifted.piece), *r, to_straight(color), width));
    selected = lifted.index;
    return true;
}

// Shared by cutting, deleting and picking up. It pushes one undo state, renders the piece, drops
// the marks that lie inside the area, then makes the hole. The returned index is where the piece
// belongs among the remaining marks.
Editor::Lifted Editor::lift_area(AreaRect r) {
    commit_edit();
    push_undo();
    const float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.w), y1 = float(r.y + r.h);

    // A pasted picture under the area is baked into the base first, so that its pixels can be lifted.
    for (std::size_t i = annotations.size(); i-- > 0;) {
        // The search goes from the top down, and a match takes along all marks below it to keep
        // the stacking. With pen, image, text and a match on the image, pen and image are baked
        // and text stays. Nothing below is left to search, so the loop ends.
        const Annotation& a = annotations[i];
        if (a.kind.tag() == Tag::Image && model::covers_area(a, x0, y0, x1, y1) &&
            !model::inside_area(a, x0, y0, x1, y1)) {
            std::vector<Annotation> baked(std::make_move_iterator(annotations.begin()),
                                          std::make_move_iterator(annotations.begin() + std::ptrdiff_t(i) + 1));
            annotations.erase(annotations.begin(), annotations.begin() + std::ptrdiff_t(i) + 1);
            install_picture(render::render_picture(*picture, baked, plain_effects()));
            break;
        }
    }

    std::vector<bool> inside(annotations.size());
    std::vector<Annotation> drawn;
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        // Marks inside the area travel with the piece. Pixel effects are drawn into it as well,
        // even when they reach outside, but those stay on the canvas too. Other overlapping marks
        // are left out of the piece.
        inside[i] = model::inside_area(annotations[i], x0, y0, x1, y1);
        if (inside[i] || render::is_pixel_effect(annotations[i])) drawn.push_back(annotations[i]);
    }
    RgbaImage piece = drawn.empty() ? crop_picture(*picture, r.x, r.y, r.w, r.h)
                                    : crop_rendered(*picture, drawn, r.x, r.y, r.w, r.h);
    std::vector<Annotation> kept;
    for (std::size_t i = 0; i < annotations.size(); ++i)
        if (!inside[i]) kept.push_back(std::move(annotations[i]));
    // The marks are moved out only after the piece has been rendered from them.
    annotations = std::move(kept);

    // The ring is read from the base picture after any baking and before the hole is made, so
    // marks still on the canvas do not affect the fill.
    const model::Rgba fill = auto_fill ? auto_fill_color(*picture, r) : model::Rgba{0, 0, 0, 0};
    RgbaImage holed = *picture;
    for (std::uint32_t y = r.y; y < r.y + r.h && y < holed.height; ++y)
        for (std::uint32_t x = r.x; x < r.x + r.w && x < holed.width; ++x) std::copy(fill.begin(), fill.end(), holed.at(x, y));
    install_picture(std::move(holed));
    selected.reset();

    // A mark that covered the whole area stays above the lifted piece.
    const auto cover = std::ranges::find_if(annotations, [&](const Annotation& a) {
        return !render::is_pixel_effect(a) && model::covers_area(a, x0, y0, x1, y1);
    });
    // The piece goes directly below the first covering mark; without one, the index equals the
    // number of marks, which means on top.
    return {std::move(piece), std::size_t(cover - annotations.begin())};
}

// Finds the box a flood fill from p would cover. The fill sees the picture with the pixel effects
// below index applied, while ordinary marks do not bound it. An empty result means there is
// nothing to fill.
std::optional<std::array<P, 2>> Editor::fill_area_at(std::size_t index, P p, float tolerance) const {
    const std::size_t below = std::min(index, annotations.size());
    const RgbaImage base =
        render::apply_pixel_effects(*picture, std::span(annotations.data(), below));
    const auto mask = render::flood_fill_mask(base, p.x, p.y, tolerance);
    if (!mask || mask->count() == 0) return std::nullopt;
    return std::array<P, 2>{P{float(mask->min_x), float(mask->min_y)}, P{float(mask->max_x), float(mask->max_y)}};
}

}  // namespace kivo::editor
