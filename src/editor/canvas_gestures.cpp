/*
 * Turns mouse input into changes on the Editor. canvas_gestures passes the events on in a fixed
 * order: drag start, movement, drag stop, click, secondary click. drag_start decides what a drag
 * acts on and notes it in the editor, for example in rotate_drag, canvas_drag or pending_mark;
 * drag_on updates that, and drag_end finishes and clears it. Canvas edges and crops change the
 * picture at release, while selected marks follow the pointer live. The menu functions at the end
 * work on the mark that the secondary click stored.
 */
#include "editor/canvas_gestures.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "editor/render/pixel_effects.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;
using model::Kind;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool is_drag_tool(Tool t) {
    switch (t) {
        case Tool::Arrow:
        case Tool::Line:
        case Tool::Shape:
        case Tool::Pen:
        case Tool::Highlight:
        case Tool::Magnify:
        case Tool::Blur:
        case Tool::Spotlight: return true;
        default: return false;
    }
}

bool valid(const Editor& e, std::optional<std::size_t> i) { return i && *i < e.annotations.size(); }

bool small_picture(const Editor& e) {
    // Widened before multiplying, since width times height can exceed 32 bits.
    return std::uint64_t(e.picture->width) * e.picture->height <= kLiveEffectsPixels;
}

// A pixel-effect mark changed during a drag: refresh it now when that is cheap.
void effect_changed_live(Editor& e, const Annotation& a) {
    // On larger pictures the refresh is left to end_selection_drags or end_pending, which set the
    // flag whatever the size.
    if (render::is_pixel_effect(a) && small_picture(e)) e.effects_stale = true;
}

// ---- selection: rotate, corner and move drags

bool start_handle_drag(Editor& e, P p, float zoom) {
    // Returns true when the press landed on a handle of the selected mark and the drag is taken.
    // The rotation knob is tested before the corners.
    if (!e.selected_in_range()) return false;
    const std::size_t index = *e.selected;
    const Annotation& mark = e.annotations[index];
    // Grab distances are in screen points; dividing by the zoom keeps them equally large on
    // screen. At zoom 2 the reach is half as many picture pixels. Element 1 of the handle is the
    // knob, element 0 the point on the frame.
    if (const auto handle = rotation_handle(e, index, zoom); handle && dist(p, (*handle)[1]) <= kGrabPoints / zoom) {
        const model::Box b = model::bounds(mark);
        const P c{(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2};
        // The angle at the press is remembered so that grabbing the knob off its centre does not
        // make the mark jump.
        const float start = std::atan2(p.y - c.y, p.x - c.x);
        const float rotation = mark.rotation;
        e.push_undo();
        e.rotate_drag = RotateDrag{index, c, start, rotation};
        return true;
    }
    if (!has_corner_handles(mark.kind.tag())) return false;
    const auto corners = model::corners(mark, kMarginPoints / zoom);
    for (int k = 0; k < 4; ++k) {
        if (dist(p, corners[std::size_t(k)]) > kGrabPoints / zoom) continue;
        e.push_undo();
        e.resize_drag = ResizeDrag{index, k};
        return true;
    }
    return false;
}

void drag_rotation(Editor& e, P p, bool shift) {
    const RotateDrag& d = *e.rotate_drag;
    if (d.index >= e.annotations.size()) return;
    const float angle = std::atan2(p.y - d.centre.y, p.x - d.centre.x);
    // Works from the values at the press, so rounding and snapping do not add up over the drag.
    // With a start rotation of 0.2, a start angle of 1.0 and the pointer now at 1.5, the mark gets
    // 0.7.
    e.annotations[d.index].rotation = wrap_rotation(d.start_rotation + angle - d.start_angle, shift);
    e.touch();
}

// Resizes the mark from the dragged corner. A stamp grows around its own position; a magnifier or
// an image keeps the opposite corner, the anchor, where it is.
void drag_corner(Editor& e, P p) {
    const ResizeDrag& d = *e.resize_drag;
    if (d.index >= e.annotations.size()) return;
    Annotation& mark = e.annotations[d.index];
    const model::Box b = model::bounds(mark);
    const int k = d.corner;
    // Corners are numbered clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3
    // bottom left.
    const bool left = k == 0 || k == 3, top = k == 0 || k == 1;
    P anchor{left ? b.max_x : b.min_x, top ? b.max_y : b.min_y};
    // The signs point from the anchor towards the dragged corner. Together with the absolute
    // distances below, they stop the mark from flipping over when the pointer crosses the anchor.
    const float sx = left ? -1.0f : 1.0f, sy = top ? -1.0f : 1.0f;
    P q = p;
    if (mark.rotation != 0.0f) {
        const P c{(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2};
        // The box is the unrotated one, so the anchor is turned to where it appears on the canvas.
        // The pointer is then turned back by the same angle, which makes the differences below run
        // along the mark's own axes.
        anchor = model::rotate_about(anchor, c, mark.rotation);
        const P about = mark.kind.tag() == Tag::Stamp ? mark.kind.get<Kind::Stamp>()->pos : anchor;
        q = model::rotate_about(p, about, -mark.rotation);
    }
    if (auto* m = mark.kind.get<Kind::Magnify>()) {
        float side = std::max(std::abs(q.x - anchor.x), std::abs(q.y - anchor.y));
        // Written as a negated comparison so that a NaN side also ends up as the minimum.
        if (!(side > 8.0f)) side = 8.0f;
        const P o{anchor.x + sx * side, anchor.y + sy * side};
        // Stores a as the top left and b as the bottom right, whichever corner is dragged.
        m->a = {std::min(o.x, anchor.x), std::min(o.y, anchor.y)};
        m->b = {std::max(o.x, anchor.x), std::max(o.y, anchor.y)};
        effect_changed_live(e, mark);
    } else if (auto* s = mark.kind.get<Kind::Stamp>()) {
        // The position is the stamp's centre, so the size is twice the larger distance: 20 across
        // and 5 down gives 40.
        float size = 2.0f * std::max(std::abs(q.x - s->pos.x), std::abs(q.y - s->pos.y));
        if (!(size > 12.0f)) size = 12.0f;
        s->size = size;
    } else if (auto* im = mark.kind.get<Kind::Image>()) {
        const float pw = im->img ? float(im->img->width) : 1.0f, ph = im->img ? float(im->img->height) : 1.0f;
        const float aspect = ph / std::max(pw, 1.0f);
        // The axis that asks for the larger picture wins and the proportions hold. For a 200 x 100
        // image the aspect is 0.5; a pointer 60 across and 50 down gives max(60, 100) = 100, so
        // the image becomes 100 x 50.
        float w = std::max(std::abs(q.x - anchor.x), std::abs(q.y - anchor.y) / aspect);
        if (!(w > 8.0f)) w = 8.0f;
        const float h = aspect * w;
        // The mark turns about its centre, which moves as the size changes. The new centre is
        // found on the unrotated axes and then turned about the anchor; without that a rotated
        // image would drift while being resized.
        P c{anchor.x + sx * w / 2, anchor.y + sy * h / 2};
        if (mark.rotation != 0.0f) c = model::rotate_about(c, anchor, mark.rotation);
        im->pos = {c.x - w / 2, c.y - h / 2};
        im->w = w;
        im->h = h;
    }
    e.touch();
}

void drag_move(Editor& e, P p) {
    if (!e.selected_in_range()) return;
    // The undo state is pushed at the first movement, so a press without a drag leaves no history
    // entry. The flag is already set when pick_up_area made the mark, as it pushed its own state.
    if (!e.move_undo_pushed) {
        e.push_undo();
        e.move_undo_pushed = true;
    }
    Annotation& mark = e.annotations[*e.selected];
    // Moves by the distance since the last event; move_drag then takes the current point for the
    // next one.
    model::translate(mark, p.x - e.move_drag->x, p.y - e.move_drag->y);
    effect_changed_live(e, mark);
    *e.move_drag = p;
}

void end_selection_drags(Editor& e) {
    // Must be worked out before the resets below. Rotating and resizing count from the press on,
    // because their undo state was pushed there; a move counts once it has pushed one.
    const bool ran = e.rotate_drag || e.resize_drag || (e.move_drag && e.selected_in_range() && e.move_undo_pushed);
    const std::optional<std::size_t> index = e.rotate_drag   ? std::optional(e.rotate_drag->index)
                                             : e.resize_drag ? std::optional(e.resize_drag->index)
                                                             : e.selected;
    e.rotate_drag.reset();
    e.move_drag.reset();
    e.resize_drag.reset();
    if (!ran || !valid(e, index)) return;
    if (render::is_pixel_effect(e.annotations[*index])) e.effects_stale = true;
    // The canvas grows at release and not during the drag, so the picture keeps its size under the
    // pointer.
    e.grow_canvas_for(*index);
}

// ---- canvas edges and crop

// The old picture placed at (dx, dy) on a new one of w x h in `fill`; what falls outside is cut.
RgbaImage place_picture(const RgbaImage& old, std::uint32_t w, std::uint32_t h, std::int64_t dx, std::int64_t dy,
                        model::Rgba fill) {
    // The colour is packed with red in the lowest byte and alpha in the highest.
    RgbaImage out = RgbaImage::filled(w, h,
                                      std::uint32_t(fill[0]) | std::uint32_t(fill[1]) << 8 |
                                          std::uint32_t(fill[2]) << 16 | std::uint32_t(fill[3]) << 24);
    // The overlap in the new picture's coordinates. An old width of 100 placed at dx = -30 on a
    // width of 80 gives columns 0 to 69, read from old column 30 on; columns 70 to 79 keep the
    // fill.
    const std::int64_t x0 = std::max<std::int64_t>(0, dx), x1 = std::min<std::int64_t>(w, dx + old.width);
    const std::int64_t y0 = std::max<std::int64_t>(0, dy), y1 = std::min<std::int64_t>(h, dy + old.height);
    // Without any horizontal overlap the difference would be negative and turn into a huge byte
    // count. An empty vertical range simply skips the loop.
    if (x1 <= x0) return out;
    for (std::int64_t y = y0; y < y1; ++y)
        std::memcpy(out.at(std::uint32_t(x0), std::uint32_t(y)), old.at(std::uint32_t(x0 - dx), std::uint32_t(y - dy)),
                    std::size_t(x1 - x0) * 4);
    return out;
}

// Needs canvas_drag to be set. The drag is cleared first, so the early returns also end it.
void end_edge_drag(Editor& e) {
    const CanvasDrag d = *std::exchange(e.canvas_drag, std::nullopt);
    if (d.current == d.start) return;  // released where it was pressed
    const std::uint32_t w = e.picture->width, h = e.picture->height;
    const EdgeBounds nb = edge_bounds(d.handle, d.current, w, h);
    // Checked before the undo push, so a drag stopped by the limits leaves no history entry.
    if (nb == EdgeBounds{0, 0, w, h}) return;
    e.commit_edit();
    e.push_undo();
    // Dragging the left edge to -20 gives left = -20: the new picture is 20 wider and the old one
    // is placed at x = 20. The marks shift by the same 20 to stay over their pixels.
    e.install_picture(place_picture(*e.picture, std::uint32_t(nb.right - nb.left), std::uint32_t(nb.bottom - nb.top),
                                    -nb.left, -nb.top, corner_color(*e.picture)));
    for (Annotation& a : e.annotations) model::translate(a, -float(nb.left), -float(nb.top));
    e.touch();
}

// Needs crop to be set. A rectangle that crop_rect refuses ends the crop without any change.
void end_crop(Editor& e) {
    const auto [start, current] = *std::exchange(e.crop, std::nullopt);
    const auto r = crop_rect(start, current, e.picture->width, e.picture->height);
    if (!r) return;
    e.push_undo();
    // The rectangle lies inside the picture, so the transparent fill does not show. Marks outside
    // it are shifted along with the rest, not removed.
    e.install_picture(place_picture(*e.picture, r->w, r->h, -std::int64_t(r->x), -std::int64_t(r->y), {0, 0, 0, 0}));
    for (Annotation& a : e.annotations) model::translate(a, -float(r->x), -float(r->y));
    e.fit = true;
    e.touch();
}

// ---- drawing tools

void reshape_pending(Annotation& mark, P p, bool shift) {
    // Takes the longer of the two distances for both axes and keeps the direction: from (10, 10)
    // to (40, 0) the side is 30 and the corner lands on (40, -20).
    const auto square = [&](P a) {
        const float side = std::max(std::abs(p.x - a.x), std::abs(p.y - a.y));
        return P{a.x + (p.x - a.x >= 0 ? side : -side), a.y + (p.y - a.y >= 0 ? side : -side)};
    };
    const auto two_points = [&](P& a, P& b) {
        b = shift ? square(a) : p;
    };
    switch (mark.kind.tag()) {
        case Tag::Arrow:
        case Tag::Line: {
            P& a = mark.kind.tag() == Tag::Arrow ? mark.kind.get<Kind::Arrow>()->a : mark.kind.get<Kind::Line>()->a;
            P& b = mark.kind.tag() == Tag::Arrow ? mark.kind.get<Kind::Arrow>()->b : mark.kind.get<Kind::Line>()->b;
            b = p;
            // With shift the line snaps to the nearest multiple of 45 degrees but stays as long as
            // the pointer is far away.
            if (shift) {
                const float d = dist(p, a);
                const float step = kPi / 4;
                const float theta = std::round(std::atan2(p.y - a.y, p.x - a.x) / step) * step;
                b = {a.x + d * std::cos(theta), a.y + d * std::sin(theta)};
            }
            break;
        }
        case Tag::Rect: two_points(mark.kind.get<Kind::Rect>()->a, mark.kind.get<Kind::Rect>()->b); break;
        case Tag::Ellipse: two_points(mark.kind.get<Kind::Ellipse>()->a, mark.kind.get<Kind::Ellipse>()->b); break;
        case Tag::Blur: two_points(mark.kind.get<Kind::Blur>()->a, mark.kind.get<Kind::Blur>()->b); break;
        case Tag::Spotlight:
            two_points(mark.kind.get<Kind::Spotlight>()->a, mark.kind.get<Kind::Spotlight>()->b);
            break;
        case Tag::Magnify: {
            auto* m = mark.kind.get<Kind::Magnify>();
            // A magnifier is square with or without shift, which matches how drag_corner resizes
            // it.
            m->b = square(m->a);
            break;
        }
        case Tag::Pen:
        case Tag::Highlight: {
            std::vector<P>& pts = mark.kind.tag() == Tag::Pen ? mark.kind.get<Kind::Pen>()->pts.edit()
                                                              : mark.kind.get<Kind::Highlight>()->pts.edit();
            // Makes sure that back() and front() below have a point to read.
            if (pts.empty()) pts.push_back(p);
            if (!shift) {
                // Points no more than one pixel from the last are dropped, so a slow stroke does
                // not pile them up.
                if (dist(p, pts.back()) > 1.0f) pts.push_back(p);
                break;
            }
            // Shift replaces the stroke by one straight line from its first point. The points in
            // between are gone, so letting go of shift continues from the line. A highlight is
            // also forced level or upright, along the longer distance.
            const P first = pts.front();
            P end = p;
            if (mark.kind.tag() == Tag::Highlight)
                end = std::abs(p.y - first.y) <= std::abs(p.x - first.x) ? P{p.x, first.y} : P{first.x, p.y};
            pts = {first, end};
            break;
        }
        default: break;
    }
}

void append_mark(Editor& e, Annotation mark) {
    // Pushes no undo state itself: callers must do so before, or the new mark would be part of the
    // state to return to.
    e.annotations.push_back(std::move(mark));
    const std::size_t index = e.annotations.size() - 1;
    e.select_element(index);
    e.grow_canvas_for(index);
}

// Needs pending_mark to be set. A mark that is not worth keeping is dropped before the undo push
// and leaves no trace.
void end_pending(Editor& e) {
    std::optional<Annotation> mark = std::exchange(e.pending_mark, std::nullopt);
    if (!worth_keeping(*mark)) return;
    // The raw points are kept while drawing and thinned once here, when the stroke's full shape is
    // known.
    if (auto* hl = mark->kind.get<Kind::Highlight>()) hl->pts = simplify_highlight(hl->pts, mark->width);
    e.push_undo();
    if (render::is_pixel_effect(*mark)) e.effects_stale = true;
    append_mark(e, std::move(*mark));
}

Annotation tool_mark(const Editor& e, Kind kind) { return Annotation{std::move(kind), to_straight(e.color), e.width, true, 0.0f}; }

void start_text(Editor& e, std::size_t index) {
    // Pushed when the editing begins, so the state to return to holds the text as it was before
    // typing.
    e.push_undo();
    e.editing = index;
    e.select_element(index);
    e.focus_text = true;
}

// Handles clicks that click() did not use up. Branches that add a mark push their undo state
// first; a fill that finds no region adds neither.
void click_with_tool(Editor& e, P p, float zoom, std::optional<std::size_t> hit) {
    switch (e.tool) {
        case Tool::Select: e.select_element(hit); break;
        case Tool::Marquee:
            // A click inside the area keeps it; a click elsewhere drops it and may select a mark,
            // in which case the Select tool takes over.
            if (e.area_contains(p)) break;
            e.area.reset();
            e.select_element(hit);
            if (hit) e.set_tool(Tool::Select);
            break;
        case Tool::Pen:
        case Tool::Highlight:
            if (auto mark = e.new_annotation_for_tool(p)) {
                e.push_undo();
                append_mark(e, std::move(*mark));
            }
            break;
        case Tool::Text:
            // Clicking existing text opens it instead of placing a new one on top.
            if (hit && e.annotations[*hit].kind.tag() == Tag::Text) {
                start_text(e, *hit);
            } else {
                e.push_undo();
                Annotation text{Kind{Kind::Text{p, "", e.text_size, e.text_background}}, to_straight(e.color),
                                e.width, false, 0.0f};
                // Added after the undo push, so undoing removes the new text altogether.
                e.annotations.push_back(std::move(text));
                e.editing = e.annotations.size() - 1;
                e.select_element(e.editing);
                e.focus_text = true;
            }
            break;
        case Tool::Step:
            e.push_undo();
            // The mark takes the current number and the counter moves on: with next_step at 3, the
            // mark shows 3 and the counter becomes 4.
            append_mark(e, tool_mark(e, Kind{Kind::Step{p, e.next_step++, e.text_size * 0.75f}}));
            e.remember_last_step();
            break;
        case Tool::Stamp:
            e.push_undo();
            append_mark(e, tool_mark(e, Kind{Kind::Stamp{p, e.stamp_size, e.stamp}}));
            break;
        case Tool::Fill:
            // Passing the number of marks lets the fill see the pixel effects of all of them.
            if (const auto region = e.fill_area_at(e.annotations.size(), p, e.fill_tolerance)) {
                e.push_undo();
                e.effects_stale = true;
                append_mark(e, tool_mark(e, Kind{Kind::Fill{p, e.fill_tolerance, *region}}));
            }
            break;
        case Tool::Eraser: e.erase_at(p); break;
        default: break;
    }
    (void)zoom;
}

// ---- the phases

void drag_start(Editor& e, P p, const CanvasInput& in) {
    const float zoom = in.zoom;
    e.commit_edit();
    if (start_handle_drag(e, p, zoom)) return;
    if (picture_handles_shown(e.tool)) {
        const auto handles = picture_handles(float(e.picture->width), float(e.picture->height));
        for (int k = 0; k < 8; ++k) {
            if (dist(p, handles[std::size_t(k)]) > kGrabPoints / zoom) continue;
            // Just notes the handle and the point; the picture stays as it is until end_edge_drag.
            e.canvas_drag = CanvasDrag{k, p, p};
            return;
        }
    }
    switch (e.tool) {
        case Tool::Select: {
            const auto hit = topmost_hit(e, p, zoom);
            e.select_element(hit);
            if (hit) {
                e.move_drag = p;
                e.move_undo_pushed = false;
            }
            break;
        }
        case Tool::Marquee:
            if (e.area_contains(p)) {
                // Dragging from inside the area lifts its pixels, or copies them with alt held.
                // The undo state is already pushed by then, so the move must not push a second
                // one.
                if (e.pick_up_area(in.alt)) {
                    e.move_drag = p;
                    e.move_undo_pushed = true;
                }
            } else if (e.selected_in_range() && model::hit_test(e.annotations[*e.selected], p, kHitPoints / zoom)) {
                // A piece that was just dropped is still selected, and dragging it again moves it
                // instead of starting a new area.
                e.move_drag = p;
                e.move_undo_pushed = false;
            } else {
                e.select_element(std::nullopt);
                e.area = std::array<P, 2>{p, p};
                e.area_dragging = true;
            }
            break;
        case Tool::Eraser: e.erase_at(p); break;
        case Tool::Crop: e.crop = std::array<P, 2>{p, p}; break;
        default:
            if (!is_drag_tool(e.tool)) break;
            e.select_element(std::nullopt);
            // May stay empty when the tool yields no mark; drag_on and drag_end test for that.
            e.pending_mark = e.new_annotation_for_tool(p);
            break;
    }
}

void drag_on(Editor& e, P p, bool shift) {
    // An edge drag can start under many tools, so it is looked at before the tool is.
    if (e.canvas_drag) {
        e.canvas_drag->current = p;
        return;
    }
    if (e.tool == Tool::Eraser) {
        e.erase_at(p);
    } else if (e.rotate_drag) {
        drag_rotation(e, p, shift);
    } else if (e.resize_drag) {
        drag_corner(e, p);
    } else if (!e.area_dragging) {
        if (e.move_drag) {
            drag_move(e, p);
        } else if (e.crop) {
            (*e.crop)[1] = p;
        } else if (e.pending_mark) {
            reshape_pending(*e.pending_mark, p, shift);
            effect_changed_live(e, *e.pending_mark);
        }
    } else if (e.area) {
        // The first corner stays where the drag began. The second may lie outside the picture for
        // now; drag_end swaps both for the rectangle that area_rect returns.
        const P a = (*e.area)[0];
        P b = p;
        if (shift) {
            const float side = std::max(std::abs(p.x - a.x), std::abs(p.y - a.y));
            b = {a.x + (p.x - a.x >= 0 ? side : -side), a.y + (p.y - a.y >= 0 ? side : -side)};
        }
        (*e.area)[1] = b;
    }
}

void drag_end(Editor& e) {
    if (e.canvas_drag) {
        // An edge drag excludes the others, since drag_start returns as soon as it sets one.
        end_edge_drag(e);
        return;
    }
    if (e.rotate_drag || e.resize_drag || e.move_drag) end_selection_drags(e);
    if (e.crop) end_crop(e);
    if (e.area_dragging) {
        e.area_dragging = false;
        // The selection is replaced by whole-pixel corners, so it shows exactly what a copy or cut
        // will take. Without a usable rectangle it is dropped.
        if (const auto r = e.area_rect()) {
            e.area = std::array<P, 2>{P{float(r->x), float(r->y)}, P{float(r->x + r->w), float(r->y + r->h)}};
        } else {
            e.area.reset();
        }
    }
    if (e.pending_mark) end_pending(e);
}

void double_click(Editor& e, P p, float zoom) {
    const auto hit = topmost_hit(e, p, zoom);
    // Works with whichever tool is chosen, but on text alone.
    if (hit && e.annotations[*hit].kind.tag() == Tag::Text) start_text(e, *hit);
}

void click(Editor& e, P p, float zoom) {
    // While text is being typed, a click just ends the typing and places or selects nothing.
    if (e.editing) {
        e.commit_edit();
        return;
    }
    // A click on a handle is swallowed; otherwise pressing one without dragging would deselect the
    // mark or draw a new one.
    if (const auto handle = e.selected_in_range() ? rotation_handle(e, *e.selected, zoom) : std::nullopt;
        handle && dist(p, (*handle)[1]) <= kGrabPoints / zoom)
        return;
    if (picture_handles_shown(e.tool)) {
        for (P h : picture_handles(float(e.picture->width), float(e.picture->height)))
            if (dist(p, h) <= kGrabPoints / zoom) return;
    }
    const auto hit = topmost_hit(e, p, zoom);
    if (hit && e.tool != Tool::Marquee) {
        const Tool t = e.tool;
        // The Step, Stamp and Fill tools select an existing mark of their own kind instead of
        // stacking another on it. On a mark of a different kind they still add theirs. The drag
        // tools select whatever mark is hit.
        const bool makes = (t == Tool::Step || t == Tool::Stamp || t == Tool::Fill) &&
                           tool_for_kind(e.annotations[*hit].kind.tag()) == t;
        if (is_drag_tool(t) || makes) {
            e.select_element(hit);
            e.set_tool(Tool::Select);  // ends typing, gives back the highlighter's colour, drops the area
            return;
        }
    }
    click_with_tool(e, p, zoom, hit);
}

}  // namespace

// ---- geometry of the handles

std::optional<std::size_t> topmost_hit(const Editor& e, P p, float zoom) {
    // Later marks lie above earlier ones, so the search runs backwards and the first hit is the
    // one on top.
    for (std::size_t i = e.annotations.size(); i-- > 0;)
        if (model::hit_test(e.annotations[i], p, kHitPoints / zoom)) return i;
    return std::nullopt;
}

// Must match the kinds that drag_corner can resize; another kind would show corners that do
// nothing but push an undo state.
bool has_corner_handles(Tag tag) { return tag == Tag::Magnify || tag == Tag::Stamp || tag == Tag::Image; }

bool has_rotation_handle(Tag tag) {
    return tag != Tag::Step && tag != Tag::Blur && tag != Tag::Spotlight && tag != Tag::Magnify && tag != Tag::Fill;
}

std::optional<std::array<P, 2>> rotation_handle(const Editor& e, std::size_t index, float zoom) {
    // No knob while the mark is being edited.
    if (index >= e.annotations.size() || e.editing == index) return std::nullopt;
    const Annotation& mark = e.annotations[index];
    if (!has_rotation_handle(mark.kind.tag())) return std::nullopt;
    const auto c = model::corners(mark, kMarginPoints / zoom);
    // The middle of the top edge, taken from the turned corners.
    const P m{(c[0].x + c[1].x) / 2, (c[0].y + c[1].y) / 2};
    const float off = kRotateOffsetPoints / zoom;
    // The knob stands off along the mark's own upward direction: straight above m at rotation 0,
    // and to its right at a quarter turn.
    return std::array<P, 2>{m, P{m.x + off * std::sin(mark.rotation), m.y - off * std::cos(mark.rotation)}};
}

std::array<P, 4> selection_corners(const Editor& e, std::size_t index, float zoom) {
    // Works on a copy, so the mark keeps its rotation while its frame is shown upright during
    // editing. The index is not checked; callers must pass a valid one.
    Annotation mark = e.annotations[index];
    if (e.editing == index) mark.rotation = 0.0f;
    return model::corners(mark, kMarginPoints / zoom);
}

std::array<P, 8> picture_handles(float w, float h) {
    // The order is a contract: edge_bounds and picture_handle_pointer take the position in this
    // list, row by row from 0 at the top left to 7 at the bottom right.
    return {P{0, 0}, P{w / 2, 0}, P{w, 0}, P{0, h / 2}, P{w, h / 2}, P{0, h}, P{w / 2, h}, P{w, h}};
}

// With Crop or Marquee a press on the picture's edge therefore starts a crop or an area instead of
// a resize.
bool picture_handles_shown(Tool tool) { return tool != Tool::Crop && tool != Tool::Marquee; }

CanvasPointer picture_handle_pointer(int handle) {
    // Opposite handles share a shape, so entry k equals entry 7 - k.
    constexpr std::array<CanvasPointer, 8> shapes = {
        CanvasPointer::ResizeNWSE, CanvasPointer::ResizeNS, CanvasPointer::ResizeNESW, CanvasPointer::ResizeEW,
        CanvasPointer::ResizeEW,   CanvasPointer::ResizeNESW, CanvasPointer::ResizeNS, CanvasPointer::ResizeNWSE,
    };
    return shapes[std::size_t(std::clamp(handle, 0, 7))];
}

EdgeBounds edge_bounds(int handle, P current, std::uint32_t width, std::uint32_t height) {
    // Converting a NaN or an out-of-range value to an integer is undefined, so these cases are
    // settled first. The bound 9.2e18 lies just below the 64-bit limit.
    const auto to_int = [](float v) -> std::int64_t {
        if (std::isnan(v)) return 0;
        const double r = std::round(double(v));
        if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(r);
    };
    const std::int64_t w = width, h = height;
    // Each side stays within [min(8, old), max(limit, old)]: the limits stop a drag, they never
    // cut a picture that is already larger nor grow one that is already smaller.
    const std::int64_t min_w = std::min<std::int64_t>(8, w), max_w = std::max<std::int64_t>(kMaxCanvasWidth, w);
    const std::int64_t min_h = std::min<std::int64_t>(8, h), max_h = std::max<std::int64_t>(kMaxCanvasHeight, h);
    const std::int64_t x = to_int(current.x), y = to_int(current.y);
    EdgeBounds b{0, 0, w, h};
    // Only the sides the handle touches move. On a width of 100, dragging the left edge to 97
    // stops at 92, which leaves 8 pixels; dragging the right edge to 3 stops at 8.
    if (handle == 0 || handle == 3 || handle == 5) b.left = std::clamp(x, w - max_w, w - min_w);
    if (handle == 2 || handle == 4 || handle == 7) b.right = std::clamp(x, min_w, max_w);
    if (handle == 0 || handle == 1 || handle == 2) b.top = std::clamp(y, h - max_h, h - min_h);
    if (handle == 5 || handle == 6 || handle == 7) b.bottom = std::clamp(y, min_h, max_h);
    return b;
}

std::optional<AreaRect> crop_rect(P start, P current, std::uint32_t width, std::uint32_t height) {
    const float w = float(width), h = float(height);
    // Orders the two points, clips them to the picture and rounds. On a 100 x 100 picture, (-5,
    // 10) to (30.4, 50.6) becomes x 0 to 30 and y 10 to 51, so 30 x 41.
    const float x0 = std::round(std::min(w, std::max(0.0f, std::min(start.x, current.x))));
    const float x1 = std::round(std::min(w, std::max(0.0f, std::max(start.x, current.x))));
    const float y0 = std::round(std::min(h, std::max(0.0f, std::min(start.y, current.y))));
    const float y1 = std::round(std::min(h, std::max(0.0f, std::max(start.y, current.y))));
    // Less than 4 pixels on either side counts as no rectangle. The negated form also refuses NaN.
    if (!(x1 - x0 >= 4.0f && y1 - y0 >= 4.0f)) return std::nullopt;
    const auto ux0 = std::uint32_t(x0), uy0 = std::uint32_t(y0);
    // A float cannot hold every whole number above 2^24, so the size is capped once more in
    // integers.
    return AreaRect{ux0, uy0, std::min(width - ux0, std::uint32_t(x1 - x0)), std::min(height - uy0, std::uint32_t(y1 - y0))};
}

// Brings an angle into the range above -pi up to pi, after snapping to steps of 15 degrees if
// asked.
float wrap_rotation(float r, bool snap) {
    const float step = kPi / 12;
    if (snap) r = std::round(r / step) * step;
    const float turn = 2 * kPi;
    // Removes whole turns, leaving less than one turn in either direction. The next two lines then
    // shift it: 200 degrees ends as -160 and -200 as 160.
    r = r - turn * std::trunc(r / turn);
    if (r < 0) r += turn;
    if (r > kPi) r -= turn;
    // Other code compares the rotation with exactly 0 to take the unrotated path, so tiny
    // remainders are cleared.
    if (std::abs(r) < 0.0001f) r = 0.0f;
    return r;
}

// Thins a stroke by the Ramer-Douglas-Peucker method: the two ends stay, and a range is split at
// its farthest point as long as that point lies more than eps from the straight line between the
// range's ends.
std::vector<P> simplify_highlight(const std::vector<P>& pts, float width) {
    const std::size_t n = pts.size();
    if (n < 3) {
        std::vector<P> out = pts;
        // A nearly level line is made level at its mean height. Over 100 pixels a rise of up to
        // 4.5 counts, so heights of 10 and 14 both become 12.
        if (n == 2 && std::abs(out[1].y - out[0].y) <= 0.045f * std::abs(out[1].x - out[0].x))
            out[0].y = out[1].y = (out[0].y + out[1].y) / 2;
        return out;
    }
    // Half the stroke's width, but at least 1.5: width 10 tolerates 5, width 2 tolerates 1.5.
    const float eps = std::max(width * 4 / 8, 1.5f);
    std::vector<bool> keep(n, false);
    keep.front() = keep.back() = true;
    // Holds index ranges whose ends are already kept; using a stack instead of recursion keeps
    // long strokes from nesting deeply.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        if (s + 1 >= e) continue;
        const P a = pts[s], b = pts[e];
        const float l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        float best = -1.0f;
        std::size_t m = s;
        for (std::size_t i = s + 1; i < e; ++i) {
            float d;
            // When both ends coincide, as in a closed loop, there is no direction to project on
            // and the division below would be by zero.
            if (l2 == 0.0f) {
                d = dist(pts[i], a);
            } else {
                // Clamping measures to the segment itself, so points beyond its ends are not
                // mistaken for close ones.
                const float t =
                    std::clamp(((pts[i].x - a.x) * (b.x - a.x) + (pts[i].y - a.y) * (b.y - a.y)) / l2, 0.0f, 1.0f);
                d = dist(pts[i], P{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            }
            if (d >= best) {
                best = d;
                m = i;
            }
        }
        if (best > eps) {
            keep[m] = true;
            stack.push_back({s, m});
            stack.push_back({m, e});
        }
    }
    std::vector<P> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(pts[i]);
    // The same levelling as for short strokes, for a longer one that was thinned down to its two
    // ends.
    if (out.size() == 2 && std::abs(out[1].y - out[0].y) <= 0.045f * std::abs(out[1].x - out[0].x))
        out[0].y = out[1].y = (out[0].y + out[1].y) / 2;
    return out;
}

void finish_drawing(Editor& e) {
    e.commit_edit();
    if (e.pending_mark) end_pending(e);
}

// One call may carry several events, so the order matters: a drag that starts, moves and stops in
// the same call still passes through all three phases. Returns true for a secondary click, after
// storing the mark under it for the menu.
bool canvas_gestures(Editor& e, const CanvasInput& in) {
    e.alt_held = in.alt;
    if (in.drag_start) drag_start(e, *in.drag_start, in);
    if (in.dragged) drag_on(e, *in.dragged, in.shift);
    if (in.drag_stopped) drag_end(e);
    // Tested before the plain click and instead of it, so a double click does not also place a
    // mark.
    if (in.double_click && in.click) {
        double_click(e, *in.click, in.zoom);
    } else if (in.click) {
        click(e, *in.click, in.zoom);
    }
    if (!in.secondary_click) return false;
    e.commit_edit();
    e.clicked = in.secondary_at ? topmost_hit(e, *in.secondary_at, in.zoom) : std::nullopt;
    // Selects the same mark, or nothing, because the menu's Delete acts on the selection.
    e.select_element(e.clicked);
    return true;
}

CanvasPointer canvas_pointer(const Editor& e, P p, float zoom) {
    const bool any_hit = topmost_hit(e, p, zoom).has_value();
    switch (e.tool) {
        case Tool::Select: return any_hit ? CanvasPointer::Move : CanvasPointer::Default;
        case Tool::Marquee: {
            // Follows the cases in drag_start where the Marquee tool moves something rather than
            // starting a new area.
            const bool on_selected =
                e.selected_in_range() && model::hit_test(e.annotations[*e.selected], p, kHitPoints / zoom);
            return on_selected || e.area_contains(p) ? CanvasPointer::Move : CanvasPointer::Cross;
        }
        case Tool::Text: return CanvasPointer::Text;
        case Tool::Step:
        case Tool::Stamp:
        case Tool::Fill:
        case Tool::Crop: return CanvasPointer::Cross;
        case Tool::Eraser: return CanvasPointer::Hidden;
        default: return any_hit ? CanvasPointer::Hand : CanvasPointer::Cross;
    }
}

std::optional<Sample> eyedropper_sample(const RgbaImage& snapshot, P q) {
    // The negated form rejects NaN as well as negative positions.
    if (!(q.x >= 0.0f && q.y >= 0.0f)) return std::nullopt;
    const auto to_u32 = [](float v) {
        // Limits the value before the cast, which would be undefined beyond 32 bits.
        return v >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(v);
    };
    // Cuts off the fraction, so any point inside a pixel reads that pixel: 12.9 is column 12.
    const std::uint32_t column = to_u32(q.x), row = to_u32(q.y);
    if (column >= snapshot.width || row >= snapshot.height) return std::nullopt;
    const std::uint8_t* px = snapshot.at(column, row);
    // The sample is reported as opaque whatever the pixel's own alpha.
    return Sample{column, row, {px[0], px[1], px[2], 255}};
}

std::string hex_color(const Rgba8& c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "#";
    for (int i = 0; i < 3; ++i) {
        // High half of the byte first, then the low half; alpha is left out. 255, 128, 0 gives
        // #FF8000.
        out += kDigits[c[std::size_t(i)] >> 4];
        out += kDigits[c[std::size_t(i)] & 15];
    }
    return out;
}

}  // namespace kivo::editor

namespace kivo::editor {

std::vector<MenuItem> canvas_menu_items(const Editor& e) {
    // The stored index may be out of date by the time the menu is built, so it is checked again.
    const bool target = e.clicked && *e.clicked < e.annotations.size();
    std::vector<MenuItem> items;
    if (target && e.annotations[*e.clicked].kind.tag() == Tag::Image) {
        // Flattening one mark is offered for images, and the area entries appear only when no mark
        // was clicked.
        items.push_back({MenuAction::FlattenImage});
    } else if (!target && e.area_rect()) {
        items.insert(items.end(), {{MenuAction::CutArea}, {MenuAction::CopyArea}, {MenuAction::DeleteArea},
                                   {MenuAction::Separator}});
    }
    items.push_back({MenuAction::FlattenAll, !e.annotations.empty()});
    if (target) items.insert(items.end(), {{MenuAction::Separator}, {MenuAction::Delete}});
    return items;
}

void apply_menu_action(Editor& e, MenuAction action) {
    switch (action) {
        case MenuAction::FlattenImage:
            if (e.clicked && *e.clicked < e.annotations.size()) e.flatten_through(*e.clicked);
            break;
        case MenuAction::CutArea:
            // The result is empty when there is no area, and an earlier notice then stays.
            if (auto n = e.cut_area()) e.notice = std::move(n);
            break;
        case MenuAction::CopyArea:
            if (auto n = e.copy_area()) e.notice = std::move(n);
            break;
        case MenuAction::DeleteArea: e.delete_area(); break;
        case MenuAction::FlattenAll:
            // The test also keeps size() - 1 from wrapping around on an empty list.
            if (!e.annotations.empty()) e.flatten_through(e.annotations.size() - 1);
            break;
        case MenuAction::Delete: {
            // The selection is cleared along with the mark, since its index would point at the
            // next mark after the erase.
            const auto index = std::exchange(e.selected, std::nullopt);
            if (!index || *index >= e.annotations.size()) break;
            e.push_undo();
            if (render::is_pixel_effect(e.annotations[*index])) e.effects_stale = true;
            e.annotations.erase(e.annotations.begin() + std::ptrdiff_t(*index));
            break;
        }
        case MenuAction::Separator: break;
    }
}

}  // namespace kivo::editor
