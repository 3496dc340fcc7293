#pragma once
// One frame of one overlay as plain logic: what the frame's input does to the
// state, what the frame answers, and what it paints. No toolkit here; the
// drawing in overlay_ui.cpp gathers the input and paints the result.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "overlay/overlay_state.hpp"

namespace kivo::overlay {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Rect&) const = default;
};

struct OverlayOutcome {
    enum class Tag : std::uint8_t { None = 0, Cancel = 1, Region = 2, Color = 3 };
    Tag tag = Tag::None;
    Rect region;             // monitor coordinates, normalised, inside the monitor
    std::uint32_t rgba = 0;  // red in the lowest byte
    std::string copy_error;  // Color: why the clipboard did not take it; empty when it did

    static OverlayOutcome none() { return {}; }
    static OverlayOutcome cancel() { return {Tag::Cancel}; }
    static OverlayOutcome of_region(Rect r) { return {Tag::Region, r}; }
    static OverlayOutcome of_color(std::uint32_t rgba) { return {Tag::Color, {}, rgba}; }
    static OverlayOutcome of_uncopied_color(std::uint32_t rgba, std::string error) {
        return {Tag::Color, {}, rgba, std::move(error)};
    }
    bool operator==(const OverlayOutcome&) const = default;
};

// Puts text on the clipboard.
using CopyText = std::function<Result<void>(std::string_view text)>;

// The toolkit's input of one frame, already in monitor coordinates where it is
// a point (the toolkit's overlay point plus `offset`).
struct OverlayInput {
    Vec2 offset;                         // f: monitor point = overlay point + f
    std::optional<Vec2> system_pointer;  // the system's pointer, when asked for
    std::optional<Vec2> hover;           // over the overlay's response
    std::optional<Vec2> input_hover;     // anywhere in the window
    bool escape = false;
    bool enter = false;
    bool clicked = false;           // a press and release within the click distance
    bool primary_released = false;  // any release of the primary button
    std::optional<Vec2> press_origin;  // where the button went down (while dragging)
    std::optional<Vec2> drag_position;  // set while a drag is under way
    bool drag_stopped = false;
    double time = 0;  // the toolkit's input time, seconds
};

enum class Paint : std::uint8_t { Nothing, Region, ColorHint, ColorCopied, ScreenPick };
enum class CursorShape : std::uint8_t { Crosshair, Hand, Hidden };

struct Loupe {
    Vec2 at;  // overlay coordinates
    std::int32_t pixel_x = 0, pixel_y = 0;
    std::string label;
};

struct OverlayFrame {
    OverlayOutcome outcome;
    Paint paint = Paint::Nothing;
    CursorShape cursor = CursorShape::Crosshair;
    std::optional<Vec2> pointer;  // monitor coordinates
    bool on_monitor = false;
    std::optional<Rect> selection;       // the dragged rectangle
    std::optional<std::size_t> hovered;  // index into the shot's windows
    std::optional<Loupe> loupe;
    // Seconds until the picture changes by itself (an animated outline, a
    // label's time running out); none: only input changes it, and a resting
    // pointer costs no frames.
    std::optional<double> repaint_after;
};

// A colour pick goes to the clipboard through `copy` in the frame of the
// pick; "Copied" is shown only when it was taken, and a refused copy answers
// at once with its error.
OverlayFrame overlay_step(OverlayState& state, const OverlayInput& input, const CopyText& copy);

// "#RRGGBB" of a colour whose red is the lowest byte.
std::string hex_color(std::uint32_t rgba);
std::string hex_color(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// How the answers of every overlay of one frame combine.
struct Decision {
    enum class Tag : std::uint8_t { None, Cancel, Color, Region };
    Tag tag = Tag::None;
    std::optional<std::size_t> extra;  // the extra overlay the region is on; none: the primary
    Rect region;
    std::uint32_t rgba = 0;
    std::string copy_error;  // Color: why the clipboard did not take it
    bool operator==(const Decision&) const = default;
};
// An extra overlay's cancel or colour overrides the primary's region; the
// primary's region wins over an extra's; of several extra regions the last wins.
Decision combine_outcomes(const OverlayOutcome& primary, std::span<const OverlayOutcome> extras);

// Painted texts.
std::string hint_text(const OverlayState& state);
std::string size_label(const OverlayState& state, const Rect& selection);
std::string magnifier_label(PixelView picture, std::uint32_t x, std::uint32_t y);
std::string monitor_text(const OverlayState& state);
// The outline's colour phase: one turn every 3 seconds, 0 without animations.
double outline_phase(bool animations, double time);

// The magnifier box for pointer p (monitor) and q (overlay) inside a screen
// whose bottom-right corner is `screen_end`; none when p is off the picture.
struct Magnifier {
    Vec2 box;  // top-left of the 150-point box
    float pixel_x = 0, pixel_y = 0;
};
std::optional<Magnifier> magnifier_box(const OverlayState& state, Vec2 p, Vec2 q, Vec2 screen_end);

}  // namespace kivo::overlay
