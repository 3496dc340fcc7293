// Keeping the document consistent as marks are drawn and changed: finishing
// the mark in progress, snapshots within a count and memory budget, undo and
// redo, canvas growth, the eraser and baking marks into the picture.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "editor/editor.hpp"
#include "editor/extent.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;
using model::Kind;

namespace {

// Empty text counts as blank too, since all_of holds for no characters.
bool blank_text(std::string_view text) {
    return std::ranges::all_of(decode_utf8(text), [](char32_t c) { return is_white_space(c); });
}

// How far a stroke reaches beyond the mark's points.
float stroke_margin(const Annotation& a) {
    // Only kinds listed here can push the canvas beyond their own box; the others reach no further
    // than it. With width 4 a line adds 2 and an arrow (16 + 8) * 0.55 = 13.2.
    switch (a.kind.tag()) {
        case Tag::Line:
        case Tag::Rect:
        case Tag::Ellipse: return a.width * 0.5f;
        case Tag::Arrow: return (4.0f * a.width + 8.0f) * 0.55f;  // the arrow head
        default: return 0.0f;
    }
}

// The first factor is widened to 64 bits, so the product cannot overflow 32 bits. A pixel takes
// four bytes.
std::uint64_t picture_bytes(const RgbaImage& p) { return std::uint64_t(p.width) * p.height * 4; }

}  // namespace

// Decides whether commit_edit keeps a finished mark. Kinds without a case of their own need a box
// at least 3 long on its longer side: a flat 40 by 0 line stays, a 2 by 2 slip of the pointer
// goes.
bool worth_keeping(const Annotation& a) {
    switch (a.kind.tag()) {
        case Tag::Step:
        case Tag::Stamp:
        case Tag::Fill: return true;
        case Tag::Pen: return !a.kind.get<Kind::Pen>()->pts.empty();
        case Tag::Highlight: return !a.kind.get<Kind::Highlight>()->pts.empty();
        case Tag::Text: return !blank_text(a.kind.get<Kind::Text>()->text);
        default: {
            const model::Box b = model::bounds(a);
            return std::max(b.max_x - b.min_x, b.max_y - b.min_y) >= 3.0f;
        }
    }
}

// Gives restore_snapshot a text to compare: two lists with equal pixel effects in equal order give
// equal text, whatever other marks lie between them. Without effects the text is "[]"; a mark that
// fails to serialize empties the whole text.
std::string serialize_annotations(const std::vector<Annotation>& list) {
    std::string out = "[";
    bool first = true;
    for (const Annotation& a : list) {
        if (!render::is_pixel_effect(a)) continue;
        if (!first) out += ',';
        first = false;
        if (!a.serialize_compact(out)) return {};
    }
    out += ']';
    return out;
}

model::Rgba corner_color(const RgbaImage& p) {
    // Without pixels, width - 1 below would wrap around to a huge coordinate.
    if (p.empty()) return {0, 0, 0, 0};
    const auto read = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* px = p.at(x, y);
        return model::Rgba{px[0], px[1], px[2], px[3]};
    };
    const model::Rgba tl = read(0, 0);
    const bool same = read(p.width - 1, 0) == tl && read(0, p.height - 1) == tl &&
                      read(p.width - 1, p.height - 1) == tl;
    // Corners that differ, even in alpha alone, mean there is no plain border to continue, so the
    // result is fully transparent.
    return same ? tl : model::Rgba{0, 0, 0, 0};
}

void Editor::touch() {
    dirty = true;
    last_edit = clock().now();
}

UndoSnapshot Editor::snapshot() const { return {annotations, picture, effects, next_step}; }

// A new shared picture is made instead of writing into the old one, because undo snapshots may
// still hold that one.
void Editor::install_picture(RgbaImage replacement) {
    picture = std::make_shared<const RgbaImage>(std::move(replacement));
    base_changed = true;
    effects_stale = true;
}

// The index is cleared before anything else, so a second call does nothing, and an index past the
// end is simply forgotten. A kept mark may enlarge the canvas, which replaces the picture and
// shifts every mark.
void Editor::commit_edit() {
    const auto index = std::exchange(editing, std::nullopt);
    if (!index || *index >= annotations.size()) return;
    if (worth_keeping(annotations[*index])) {
        grow_canvas_for(*index);
        return;
    }
    annotations.erase(annotations.begin() + std::ptrdiff_t(*index));
    selected.reset();
}

// Call this before changing anything: the snapshot takes the state as it stands. A new step also
// ends the chance to redo.
void Editor::push_undo() {
    area.reset();
    undo_stack.push_back(snapshot());
    if (undo_stack.size() > kMaxUndo) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
    // Pictures shared by snapshots count once; the one on screen never counts.
    while (undo_stack.size() > 1) {
        // Starting with the picture on screen makes its snapshots free. Three snapshots sharing
        // another picture of 1000 by 1000 add 4,000,000 bytes once, not three times.
        std::unordered_set<const RgbaImage*> seen{picture.get()};
        std::uint64_t sum = 0;
        for (const UndoSnapshot& s : undo_stack)
            if (seen.insert(s.picture.get()).second) sum += picture_bytes(*s.picture);
        if (sum <= kUndoPictureBudget) break;
        undo_stack.erase(undo_stack.begin());
    }
    touch();
}

// The open edit is finished first, so that the state saved for redo holds no half-made mark.
void Editor::undo() {
    commit_edit();
    if (undo_stack.empty()) return;
    UndoSnapshot s = std::move(undo_stack.back());
    undo_stack.pop_back();
    redo_stack.push_back(snapshot());
    restore_snapshot(std::move(s));
}

void Editor::redo() {
    if (redo_stack.empty()) return;
    UndoSnapshot s = std::move(redo_stack.back());
    redo_stack.pop_back();
    // Pushed directly, because push_undo would clear the remaining redo steps.
    undo_stack.push_back(snapshot());
    restore_snapshot(std::move(s));
}

void Editor::restore_snapshot(UndoSnapshot s) {
    // Snapshots share the picture they were taken with, so equal pointers mean equal pixels. The
    // comparisons must run before the moves below replace the current picture and marks.
    if (s.picture == picture) {
        // Marks drawn on top need no new picture texture; pixel effects do.
        if (serialize_annotations(s.annotations) != serialize_annotations(annotations)) effects_stale = true;
    } else {
        base_changed = true;
        fit = true;
        effects_stale = true;
    }
    picture = std::move(s.picture);
    annotations = std::move(s.annotations);
    effects = s.effects;
    next_step = s.next_step;
    selected.reset();
    editing.reset();
    area.reset();
    touch();
}

// Enlarges the picture until the mark fits, never shrinking it. On a picture 100 wide, a mark from
// -12.4 to 50 gives left = -12 and a new width of 112; the old pixels and all marks then move 12
// to the right. No undo step is pushed here.
void Editor::grow_canvas_for(std::size_t index) {
    if (index >= annotations.size()) return;
    const Annotation& mark = annotations[index];
    if (render::is_pixel_effect(mark)) return;
    const model::Box b = grown(model::turned_box(mark), stroke_margin(mark));
    const float left = std::min(std::round(b.min_x), 0.0f);
    const float top = std::min(std::round(b.min_y), 0.0f);
    const float new_w = std::max(std::round(b.max_x), float(picture->width)) - left;
    const float new_h = std::max(std::round(b.max_y), float(picture->height)) - top;
    // Negative and not-a-number sizes become 0, as an unsigned conversion would saturate.
    const auto to_size = [](float v) { return v > 0.0f ? std::uint64_t(std::min(v, 1e12f)) : std::uint64_t(0); };
    const std::uint64_t w = to_size(new_w), h = to_size(new_h);
    // The size can only stay the same when the mark reaches past no edge, so left and top are 0
    // here as well.
    if (w == picture->width && h == picture->height) return;
    if (w > kMaxCanvasWidth || h > kMaxCanvasHeight) {
        log::target("kivo::editor")->warn("not growing canvas to {}x{}: over the size limit", w, h);
        return;
    }
    // The colour is packed with red in the lowest byte and alpha in the highest.
    const model::Rgba fill = corner_color(*picture);
    RgbaImage bigger = RgbaImage::filled(std::uint32_t(w), std::uint32_t(h),
                                         std::uint32_t(fill[0]) | std::uint32_t(fill[1]) << 8 |
                                             std::uint32_t(fill[2]) << 16 | std::uint32_t(fill[3]) << 24);
    const auto dx = std::uint32_t(-left), dy = std::uint32_t(-top);
    // The new size holds the old picture at (dx, dy) by construction; its pixels are replaced, not blended.
    const std::size_t row = std::size_t(picture->width) * 4;
    for (std::uint32_t y = 0; y < picture->height && row; ++y) std::memcpy(bigger.at(dx, y + dy), picture->at(0, y), row);
    install_picture(std::move(bigger));
    for (Annotation& a : annotations) model::translate(a, -left, -top);
    touch();
}

void Editor::erase_at(P p) {
    commit_edit();
    // The reach around the point shrinks as the zoom grows: at zoom 2 and width 4 it is 2 + 6 = 8.
    const float tolerance = 4.0f / zoom + std::max(width, 2.0f) * 1.5f;
    // Each round removes the last mark in the list that is hit, then searches again, since erasing
    // invalidates the iterators. It ends when nothing is hit.
    for (;;) {
        const auto hit = std::find_if(annotations.rbegin(), annotations.rend(),
                                      [&](const Annotation& a) { return model::hit_test(a, p, tolerance); });
        if (hit == annotations.rend()) return;
        const std::size_t index = std::size_t(annotations.rend() - hit) - 1;
        // One undo step covers the whole gesture, and a gesture that hits nothing leaves none.
        if (!gesture_undo_pushed) {
            push_undo();
            gesture_undo_pushed = true;
        }
        if (render::is_pixel_effect(annotations[index])) effects_stale = true;
        annotations.erase(annotations.begin() + std::ptrdiff_t(index));
        selected.reset();
    }
}

// Draws marks 0 to n, n included, into the picture and keeps the later ones as marks. The undo
// step must come first, because the baked marks are moved out of the list.
void Editor::flatten_through(std::size_t n) {
    if (n >= annotations.size()) return;
    push_undo();
    std::vector<Annotation> baked(std::make_move_iterator(annotations.begin()),
                                  std::make_move_iterator(annotations.begin() + std::ptrdiff_t(n) + 1));
    annotations.erase(annotations.begin(), annotations.begin() + std::ptrdiff_t(n) + 1);
    install_picture(render::render_picture(*picture, baked, plain_effects()));
    selected.reset();
}

void Editor::remove_mark(std::size_t index) {
    if (index >= annotations.size()) return;
    push_undo();
    // The kind has to be read before the erase, after which this index names another mark or none.
    if (render::is_pixel_effect(annotations[index])) effects_stale = true;
    annotations.erase(annotations.begin() + std::ptrdiff_t(index));
}

}  // namespace kivo::editor
