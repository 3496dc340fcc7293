/*
 * Turns one frame's input into changes of the overlay state and a description of what to answer
 * and paint. overlay_step finds the pointer, then tries escape, the colour mode, Enter, the screen
 * pick and region selection in that order, returning as soon as one settles the frame. What must
 * outlast a frame, the drag's two points and a copied colour, is kept in OverlayState, while the
 * OverlayFrame is built anew on each call. combine_outcomes merges the answers of several overlays
 * into one decision. The other functions supply the texts and geometry that the painting uses.
 */
#include "overlay/overlay_logic.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "capture/points.hpp"

namespace kivo::overlay {

namespace {

// A pick's "Copied" label stays this long before the overlay answers.
constexpr double kCopiedSeconds = 0.6;
// Drags smaller than this either way choose nothing.
constexpr float kMinSelection = 4.0f;
// The animated outline's colour moves on at this pace: smooth to the eye,
// without drawing the whole screen at every frame the display could show.
constexpr double kOutlineStep = 1.0 / 30;

Rect whole(const OverlayState& s) { return {0, 0, float(s.shot.width), float(s.shot.height)}; }

// The system's pointer counts only where use_cursor is set. The pointer kept in the state comes
// last, for frames in which the toolkit reports none.
std::optional<Vec2> find_pointer(const OverlayState& state, const OverlayInput& in) {
    if (state.use_cursor && in.system_pointer) return in.system_pointer;
    if (in.hover) return in.hover;
    if (in.input_hover) return in.input_hover;
    return state.pointer;
}

// The far edges count as inside, so a point at x = 1920 on a 1920-point monitor passes although it
// lies one past the last pixel. Code that turns the point into a pixel has to clamp or check
// again.
bool on_monitor(const OverlayState& s, const std::optional<Vec2>& p) {
    return p && p->x >= 0 && p->y >= 0 && p->x <= float(s.shot.width) && p->y <= float(s.shot.height);
}

// Where windows overlap, the first in the shot's list wins.
std::optional<std::size_t> hovered_window(const OverlayState& s, Vec2 p) {
    for (std::size_t i = 0; i < s.shot.windows.size(); ++i) {
        const auto& w = s.shot.windows[i];
        if (w.x <= p.x && p.x <= w.x + w.width && w.y <= p.y && p.y <= w.y + w.height) return i;
    }
    return std::nullopt;
}

// A drag takes the pixels from the one under its press up to, not including,
// the one under its release. The pointer stops on a monitor's last pixel, so
// a side that ends there reaches the monitor's edge instead: else no drag
// could take in the last column or row. `end` is in points, `pixels` the
// picture's extent on that axis.
float reach_edge(float end, std::uint32_t points, std::uint32_t pixels, float scale) {
    // A pixel's first point times the scale is whole but for the float error.
    constexpr float kSlack = 1.0f / 64;
    // On a 1920-point side at scale 2 the last of 3840 pixels is 3839. A drag ending at 1919.5
    // gives 3839 and is stretched to 1920, while one ending at 1919 gives 3838 and stays.
    return end * scale + kSlack >= float(pixels) - 1 ? float(points) : end;
}

// The rectangle between the drag's two points, normalised and inside the monitor.
Rect drag_selection(const OverlayState& s, Vec2 a, Vec2 b) {
    const capture::MonitorShot& shot = s.shot;
    // A drag from (300, 200) to (100, -20) gives 100, 0 to 300, 200. If both points lie past the
    // same edge, the far side ends up before the near one, and the negative size fails the minimum
    // in overlay_step.
    const float x1 = std::min(std::max(a.x, b.x), float(shot.width));
    const float y1 = std::min(std::max(a.y, b.y), float(shot.height));
    return {std::max(std::min(a.x, b.x), 0.0f), std::max(std::min(a.y, b.y), 0.0f),
            reach_edge(x1, shot.width, shot.image.width, shot.scale),
            reach_edge(y1, shot.height, shot.image.height, shot.scale)};
}

std::optional<double> outline_repaint(const OverlayState& s, bool outline_shown) {
    if (!outline_shown || !s.animations) return std::nullopt;
    return kOutlineStep;
}

OverlayFrame color_step(OverlayState& state, const OverlayInput& in, const CopyText& copy, OverlayFrame frame) {
    const Vec2 f = in.offset;
    // Once a pick is stored, pointer and clicks no longer matter here: the label stays at the
    // picked point until its time has run out, and only then is the colour answered.
    if (state.copied) {
        const double shown = in.time - state.copied->time;
        if (shown > kCopiedSeconds) {
            frame.outcome = OverlayOutcome::of_color(state.copied->rgba);
            return frame;
        }
        // A pick made at 10.0 and drawn at 10.25 asks for its next frame in 0.35 seconds, so the
        // answer comes even if no input does.
        frame.repaint_after = kCopiedSeconds - shown;
        frame.paint = Paint::ColorCopied;
        frame.loupe = Loupe{state.copied->point, std::int32_t(state.copied->pixel_x),
                            std::int32_t(state.copied->pixel_y), "Copied " + hex_color(state.copied->rgba)};
        return frame;
    }
    frame.paint = Paint::ColorHint;
    if (!frame.on_monitor) return frame;
    frame.cursor = CursorShape::Hidden;
    const Vec2 p = *frame.pointer;
    // The loupe is painted in overlay coordinates, but the pixel lookup below needs the monitor
    // point.
    const Vec2 at{p.x - f.x, p.y - f.y};
    const PixelView picture = state.shot.image.view();
    // on_monitor has ruled out negative values but lets the far edge through, so the upper end is
    // clamped to the last pixel.
    const std::uint32_t px = std::min(capture::floor_to_u32(p.x * state.shot.scale), picture.width - 1);
    const std::uint32_t py = std::min(capture::floor_to_u32(p.y * state.shot.scale), picture.height - 1);
    const Rgb8 rgb = picture.rgb(px, py);
    const std::string hex = hex_color(rgb[0], rgb[1], rgb[2]);
    std::string label = hex;
    // Any release picks, also one that ends a drag, so the pixel under the release counts and not
    // the one under the press.
    if (in.primary_released || in.enter) {
        // Red goes in the lowest byte and alpha is full: #12AB34 becomes 0xFF34AB12.
        const std::uint32_t rgba = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16) | (255u << 24);
        if (auto copied = copy(hex); !copied) {
            frame.outcome = OverlayOutcome::of_uncopied_color(rgba, copied.error().full());
            return frame;
        }
        // This frame still paints the hint bar, with the loupe already saying "Copied". From the
        // next frame on, the stored pick takes the branch at the top.
        state.copied = PickedColor{at, px, py, rgba, in.time};
        frame.repaint_after = kCopiedSeconds;
        label = "Copied " + hex;
    }
    frame.loupe = Loupe{at, std::int32_t(px), std::int32_t(py), std::move(label)};
    return frame;
}

}  // namespace

OverlayFrame overlay_step(OverlayState& state, const OverlayInput& in, const CopyText& copy) {
    OverlayFrame frame;
    frame.pointer = find_pointer(state, in);
    frame.on_monitor = on_monitor(state, frame.pointer);

    // Tested before the modes, so escape cancels even while a "Copied" label is showing.
    if (in.escape) {
        frame.outcome = OverlayOutcome::cancel();
        return frame;
    }
    // Must come before the Enter test below, because in this mode Enter picks a pixel instead of
    // the whole monitor.
    if (state.kind == CaptureKind::Color) return color_step(state, in, copy, std::move(frame));
    if (in.enter) {
        frame.outcome = OverlayOutcome::of_region(whole(state));
        return frame;
    }
    if (state.screen_pick) {
        if (in.clicked) {
            frame.outcome = OverlayOutcome::of_region(whole(state));
            return frame;
        }
        frame.cursor = CursorShape::Hand;
        frame.paint = Paint::ScreenPick;
        frame.repaint_after = outline_repaint(state, frame.on_monitor);
        return frame;
    }

    if (in.drag_position) {
        // The start is taken once per drag, and later frames move only the current point. Without
        // a press origin it stays empty and is tried again on the next frame.
        if (!state.drag_start) state.drag_start = in.press_origin;
        state.drag_current = in.drag_position;
    }
    if (frame.on_monitor) frame.hovered = hovered_window(state, *frame.pointer);
    if (state.drag_start && state.drag_current) {
        const Rect selection = drag_selection(state, *state.drag_start, *state.drag_current);
        // The selection comes from the points kept in the state, so a release frame that reports
        // no drag position still uses the last one.
        if (in.drag_stopped) {
            if (selection.x1 - selection.x0 >= kMinSelection && selection.y1 - selection.y0 >= kMinSelection) {
                frame.outcome = OverlayOutcome::of_region(selection);
                return frame;
            }
            // A drag of 200 by 3 points is dropped. Both points are cleared, or the next drag
            // would start from this one's press.
            state.drag_start.reset();
            state.drag_current.reset();
        } else {
            frame.selection = selection;
        }
    } else if (in.drag_stopped) {
        // The drag ended with one of its points missing; the other must not leak into the next
        // drag.
        state.drag_start.reset();
        state.drag_current.reset();
    }

    if (in.clicked) {
        Rect region = whole(state);
        // The window is cut to the monitor: one at x = -50 with width 300 gives 0 to 250. A click
        // on no window takes the whole monitor.
        if (frame.hovered) {
            const auto& w = state.shot.windows[*frame.hovered];
            region = {std::max(w.x, 0.0f), std::max(w.y, 0.0f), std::min(w.x + w.width, float(state.shot.width)),
                      std::min(w.y + w.height, float(state.shot.height))};
        }
        frame.outcome = OverlayOutcome::of_region(region);
        return frame;
    }
    frame.paint = Paint::Region;
    frame.repaint_after = outline_repaint(state, frame.selection || frame.hovered);
    return frame;
}

std::string hex_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return fmt::format("#{:02X}{:02X}{:02X}", r, g, b); }

// The casts keep the low byte of each shift, and alpha is left out.
std::string hex_color(std::uint32_t rgba) {
    return hex_color(std::uint8_t(rgba), std::uint8_t(rgba >> 8), std::uint8_t(rgba >> 16));
}

Decision combine_outcomes(const OverlayOutcome& primary, std::span<const OverlayOutcome> extras) {
    using Tag = OverlayOutcome::Tag;
    Decision decision;
    switch (primary.tag) {
        case Tag::Cancel: decision.tag = Decision::Tag::Cancel; break;
        case Tag::Color: decision = {Decision::Tag::Color, std::nullopt, {}, primary.rgba, primary.copy_error}; break;
        case Tag::Region: decision = {Decision::Tag::Region, std::nullopt, primary.region}; break;
        case Tag::None: break;
    }
    std::optional<Decision> extra_region;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        const OverlayOutcome& o = extras[i];
        // Cancels and colours replace the decision as they come, so the last of them stands, even
        // over the primary's own. A region is only set aside, with its index, until the whole list
        // has been seen.
        if (o.tag == Tag::Cancel) decision = {Decision::Tag::Cancel};
        else if (o.tag == Tag::Color) decision = {Decision::Tag::Color, std::nullopt, {}, o.rgba, o.copy_error};
        else if (o.tag == Tag::Region) extra_region = Decision{Decision::Tag::Region, i, o.region};
    }
    if (decision.tag == Decision::Tag::None && extra_region) return *extra_region;
    return decision;
}

std::string hint_text(const OverlayState& state) {
    if (state.screen_pick) return "Screen capture  \u00B7  click a screen to capture it  \u00B7  Esc = cancel";
    const std::string_view label = capture::kind_label(state.kind);
    if (state.kind == CaptureKind::Color) return fmt::format("{}  \u00B7  click to copy its hex code  \u00B7  Esc = cancel", label);
    // The list of screens is empty with one monitor, so the wording changes only from two on.
    const char* enter = state.screens.size() >= 2 ? "this screen" : "full screen";
    return fmt::format("{}  \u00B7  drag to select  \u00B7  click a window  \u00B7  Enter = {}  \u00B7  Esc = cancel", label,
                       enter);
}

// Shows picture pixels, not points: 200 by 100 points at scale 1.5 reads 300 × 150.
std::string size_label(const OverlayState& state, const Rect& s) {
    return fmt::format("{:.0f} \u00D7 {:.0f}", (s.x1 - s.x0) * state.shot.scale, (s.y1 - s.y0) * state.shot.scale);
}

std::string magnifier_label(PixelView picture, std::uint32_t x, std::uint32_t y) {
    const Rgb8 p = picture.rgb(x, y);
    return fmt::format("{}   {}, {}", hex_color(p[0], p[1], p[2]), x, y);
}

std::string monitor_text(const OverlayState& state) {
    const std::string size = fmt::format("{:.0f} \u00D7 {:.0f}", float(state.shot.width) * state.shot.scale,
                                         float(state.shot.height) * state.shot.scale);
    // The screen is matched by its position. With no match or an empty name the size stands alone.
    for (const auto& screen : state.screens)
        if (screen.x == state.shot.x && screen.y == state.shot.y && !screen.name.empty())
            return fmt::format("{}  \u00B7  {}", screen.name, size);
    return size;
}

double outline_phase(bool animations, double time) {
    if (!animations) return 0;
    double phase = std::fmod(time / 3.0, 1.0);
    // fmod keeps the sign of its first argument, so a time of -0.75 gives -0.25 and is brought to
    // 0.75. A time of 7.5 gives 0.5.
    return phase < 0 ? phase + 1 : phase;
}

std::optional<Magnifier> magnifier_box(const OverlayState& state, Vec2 p, Vec2 q, Vec2 screen_end) {
    const float w = float(state.shot.image.width), h = float(state.shot.image.height);
    const float fx = std::floor(p.x * state.shot.scale), fy = std::floor(p.y * state.shot.scale);
    // Also turns away a point exactly on the far edge, which on_monitor accepts, so the pixel
    // returned lies inside the picture.
    if (fx >= w || fy >= h || fx < 0 || fy < 0) return std::nullopt;
    Vec2 box{q.x + 24, q.y + 24};
    // The 174 is the gap of 24 plus the box's 150. With the pointer at 1800 on a screen ending at
    // 1920, the box moves to 1626 and ends 24 points left of the pointer. Downwards 30 more are
    // kept for the label under the box.
    if (screen_end.x < q.x + 174) box.x = q.x - 174;
    if (screen_end.y < q.y + 204) box.y = q.y - 204;
    return Magnifier{box, fx, fy};
}

}  // namespace kivo::overlay
