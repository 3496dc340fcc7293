/*
 * Carries each change from the tools panel into the editor's settings and, where one is selected,
 * into the mark. Most setters go through selected_mark and write_kind, which take the undo
 * snapshot before touching the mark, so that undo returns to the state before the change.
 * Continuous controls share gesture_undo_pushed, and the hexadecimal field has a flag of its own
 * for a stretch of typing. The colour controls also share e.hue, which remembers a hue while the
 * current colour is a grey that has none.
 */
#include "editor/option_rows.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/hsv.hpp"
#include "editor/render/pixel_effects.hpp"

namespace kivo::editor {

using model::Kind;
using Tag = Kind::Tag;

namespace {

Annotation* selected_mark(Editor& e) { return e.selected_in_range() ? &e.annotations[*e.selected] : nullptr; }

// Sets the selected mark's field of kind K, after one snapshot (or one per
// gesture); a mark of another kind only gets the snapshot.
template <typename K, typename F>
void write_kind(Editor& e, bool gesture, F&& write) {
    Annotation* mark = selected_mark(e);
    if (!mark) return;
    gesture ? gesture_undo(e) : e.push_undo();
    // Looked up again after the snapshot, so the write doesn't rely on a pointer taken before
    // push_undo ran.
    mark = selected_mark(e);
    if (K* k = mark->kind.get<K>()) write(*k);
}

// Without steps the result is INT64_MAX and means nothing, so callers must look at `any` first.
// The wide signed type lets set_step_start form negative differences.
std::int64_t smallest_step(const Editor& e, bool& any) {
    std::int64_t smallest = INT64_MAX;
    any = false;
    for (const Annotation& a : e.annotations)
        if (const auto* s = a.kind.get<Kind::Step>()) {
            any = true;
            smallest = std::min<std::int64_t>(smallest, s->n);
        }
    return smallest;
}

std::uint32_t at_least_one(std::int64_t n) { return std::uint32_t(std::clamp<std::int64_t>(n, 1, UINT32_MAX)); }

void set_hue_from(Editor& e, Straight c) {
    const Hsv hsv = to_hsv(c);
    if (has_hue(hsv)) e.hue = hsv.h;
}

}  // namespace

void gesture_undo(Editor& e) {
    // Later calls do nothing while the flag stays set, so a drag with many small changes adds one
    // snapshot, holding the state from before its first change.
    if (e.gesture_undo_pushed) return;
    e.push_undo();
    e.gesture_undo_pushed = true;
}

void pick_swatch(Editor& e, Straight c) {
    // The hue is noted even when the colour turns out to be the current one; a grey swatch leaves
    // the kept hue alone.
    set_hue_from(e, c);
    const Premultiplied p = to_premultiplied(c);
    if (p != e.color) e.set_color(p, true);
}

void set_shape_choice(Editor& e, bool ellipse) {
    e.ellipse = ellipse;
    Annotation* mark = selected_mark(e);
    if (!mark) return;
    e.push_undo();
    mark = selected_mark(e);
    // Both points carry over, so the new form spans the same extent. Width and rotation belong to
    // the annotation, not its kind, and survive the switch.
    if (const auto* r = mark->kind.get<Kind::Rect>(); r && ellipse) mark->kind.v = Kind::Ellipse{r->a, r->b};
    else if (const auto* el = mark->kind.get<Kind::Ellipse>(); el && !ellipse) mark->kind.v = Kind::Rect{el->a, el->b};
}

void set_width(Editor& e, float value) {
    if (value == e.width) return;
    e.width = value;
    if (!selected_mark(e)) return;
    gesture_undo(e);
    selected_mark(e)->width = value;
}

void set_filled(Editor& e, bool value) {
    e.filled = value;
    if (!selected_mark(e)) return;
    e.push_undo();
    selected_mark(e)->filled = value;
}

void set_text_size(Editor& e, float value) {
    e.text_size = value;
    write_kind<Kind::Text>(e, true, [&](Kind::Text& t) { t.size = value; });
}

void set_text_background(Editor& e, bool value) {
    e.text_background = value;
    write_kind<Kind::Text>(e, false, [&](Kind::Text& t) { t.background = value; });
}

// Shares e.text_size with the text tool; the mark stores a radius of three quarters of it, so a
// size of 20 gives a radius of 15.
void set_step_size(Editor& e, float value) {
    e.text_size = value;
    write_kind<Kind::Step>(e, true, [&](Kind::Step& s) { s.radius = value * 0.75f; });
}

void set_stamp(Editor& e, model::StampShape shape) {
    e.stamp = shape;
    write_kind<Kind::Stamp>(e, false, [&](Kind::Stamp& s) { s.stamp = shape; });
}

void set_stamp_size(Editor& e, float value) {
    e.stamp_size = value;
    write_kind<Kind::Stamp>(e, true, [&](Kind::Stamp& s) { s.size = value; });
}

void set_magnify_zoom(Editor& e, float value) {
    e.magnify_zoom = value;
    if (!selected_mark(e)) return;
    write_kind<Kind::Magnify>(e, true, [&](Kind::Magnify& m) { m.zoom = value; });
    // Raised only when a mark is selected; with none, the zoom is just a tool setting and no mark
    // has changed.
    e.effects_stale = true;
}

void set_blur_style(Editor& e, model::BlurStyle style) {
    e.blur_style = style;
    if (!selected_mark(e)) return;
    write_kind<Kind::Blur>(e, false, [&](Kind::Blur& b) { b.style = style; });
    e.effects_stale = true;
}

void set_blur_strength(Editor& e, float value) {
    e.blur_strength = value;
    if (!selected_mark(e)) return;
    write_kind<Kind::Blur>(e, true, [&](Kind::Blur& b) { b.strength = value; });
    e.effects_stale = true;
}

// One percent is 2.55 of the 0 to 255 range, so a tolerance of 25.5 shows as 10.
int tolerance_percent(const Editor& e) { return int(std::lround(e.fill_tolerance / 2.55f)); }

void set_tolerance_percent(Editor& e, int percent) {
    const float t = float(std::clamp(percent, 0, 100)) * 2.55f;
    // Half a unit is well below one percent's 2.55, so moving by a whole percent from a stored
    // step passes while rounding noise is ignored.
    if (!(std::fabs(t - e.fill_tolerance) > 0.5f)) return;
    e.fill_tolerance = t;
    Annotation* mark = selected_mark(e);
    if (!mark || !mark->kind.get<Kind::Fill>()) return;
    gesture_undo(e);
    const std::size_t index = *e.selected;
    const P seed = e.annotations[index].kind.get<Kind::Fill>()->seed;
    const auto region = e.fill_area_at(index, seed, t);
    Kind::Fill& fill = *e.annotations[index].kind.get<Kind::Fill>();
    fill.tolerance = t;
    // When no region comes back the mark keeps its old area, though its tolerance has already
    // changed.
    if (region) fill.area = *region;
    e.effects_stale = true;
}

std::uint32_t shown_step_start(const Editor& e) {
    bool any = false;
    const std::int64_t smallest = smallest_step(e, any);
    return any ? std::uint32_t(smallest) : e.next_step;
}

void set_step_start(Editor& e, std::uint32_t start) {
    if (start == shown_step_start(e)) return;
    gesture_undo(e);
    const std::uint32_t n = start == 0 ? 1 : start;
    bool any = false;
    const std::int64_t smallest = smallest_step(e, any);
    if (!any) {
        e.next_step = n;
        return;
    }
    // Every step and next_step shift by the same amount, which keeps gaps in the numbering: steps
    // 3, 4, 7 with next_step 8 and a start of 1 give d = -2, so 1, 2, 5 and 6. at_least_one holds
    // results within 1 and the largest u32.
    const std::int64_t d = std::int64_t(n) - smallest;
    for (Annotation& a : e.annotations)
        if (auto* s = a.kind.get<Kind::Step>()) s->n = at_least_one(std::int64_t(s->n) + d);
    e.next_step = at_least_one(std::int64_t(e.next_step) + d);
    e.remember_last_step();
}

std::optional<std::uint32_t> continue_at(const Editor& e, std::uint32_t shown) {
    const auto memory = last_step_memory();
    if (!memory) return std::nullopt;
    const std::uint32_t next = memory->n + 1;
    // No suggestion when the remembered step is from this very picture, or when its next number is
    // already shown.
    if (memory->path == e.path || next == shown) return std::nullopt;
    return next;
}

float wrap_rotation(float radians) {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    // fmod keeps the sign of its input, so a negative remainder is first lifted by a full turn,
    // then anything past pi is brought down by one: 270 degrees becomes -90, and -pi becomes pi.
    float r = std::fmod(radians, two_pi);
    if (r < 0.0f) r += two_pi;
    if (r > std::numbers::pi_v<float>) r -= two_pi;
    if (std::fabs(r) < 0.0001f) r = 0.0f;
    return r;
}

bool apply_rotation(Editor& e, const RotationInput& in) {
    if (!selected_mark(e)) return false;
    constexpr float to_radians = 0.017453292f;
    float rotation = 0.0f;
    // A reset wins over a turn, and a turn over the number field. The reset leaves `rotation` at
    // 0, while a turn adds to the angle shown before the frame: 135 + 90 = 225, wrapped to -135.
    if (in.reset) {
        e.push_undo();
    } else if (in.turn != 0.0f) {
        e.push_undo();
        rotation = wrap_rotation((in.shown_degrees + in.turn) * to_radians);
    } else if (std::fabs(in.degrees - in.shown_degrees) > 0.001f) {
        gesture_undo(e);
        rotation = wrap_rotation(in.degrees * to_radians);
    } else {
        return false;
    }
    selected_mark(e)->rotation = rotation;
    e.touch();
    return true;
}

void delete_selected(Editor& e) {
    // The selection is cleared before the removal, so it never holds the index of a mark that is
    // gone.
    const auto index = std::exchange(e.selected, std::nullopt);
    if (index) e.remove_mark(*index);
}

void type_color_text(Editor& e, std::string text, bool finished) {
    const auto parsed = parse_hex_color(text);
    e.color_text = std::move(text);
    // Three digits may be the start of six, so the short form waits for `finished`; the typed text
    // is kept either way.
    if (!parsed || (parsed->short_form && !finished)) return;
    set_hue_from(e, parsed->color);
    const Premultiplied c = to_premultiplied(parsed->color);
    if (c == e.color) return;
    if (selected_mark(e) && !e.color_text_undo_pushed) {
        e.push_undo();
        e.color_text_undo_pushed = true;
    }
    // The snapshot of this stretch of typing is taken above, never per colour.
    const bool gesture = std::exchange(e.gesture_undo_pushed, true);
    e.set_color(c, false);
    // The flag was forced on for one call only; left on, it would make a later gesture_undo skip
    // its snapshot.
    e.gesture_undo_pushed = gesture;
}

void leave_color_text(Editor& e) {
    e.color_text.reset();
    e.color_text_undo_pushed = false;
}

// Updates e.hue whenever the colour has a hue, so the picker holds its place after the colour
// turns grey.
float shown_hue(Editor& e) {
    const Hsv hsv = to_hsv(to_straight(e.color));
    if (has_hue(hsv)) e.hue = hsv.h;
    return e.hue;
}

void pick_saturation_value(Editor& e, float fx, float fy) {
    const float h = shown_hue(e);
    // Value runs opposite to fy: fx 0.25 and fy 0.2 give saturation 0.25 and value 0.8.
    const Straight c = from_hsv({h, std::clamp(fx, 0.0f, 1.0f), 1.0f - std::clamp(fy, 0.0f, 1.0f)});
    e.set_color(to_premultiplied(c), false);
}

void pick_hue(Editor& e, float fx) {
    const Hsv now = to_hsv(to_straight(e.color));
    // Kept just short of a full turn, where the hue would meet 0 again.
    const float h = std::clamp(fx, 0.0f, 0.999f);
    e.hue = h;
    Hsv next{h, now.s, now.v};
    // On a near-grey a new hue would hardly show, so saturation goes to full and value to at least
    // 0.6; black becomes a visible colour.
    if (now.s < 0.05f) next = {h, 1.0f, std::max(now.v, 0.6f)};
    e.set_color(to_premultiplied(from_hsv(next)), false);
}

}  // namespace kivo::editor
