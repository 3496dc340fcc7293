#pragma once
// One monitor's selection overlay: the frozen picture and what the user has
// done on it so far. Plain state; overlay_logic.hpp advances it, overlay_ui.hpp
// draws it.

#include <any>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/capture_kind.hpp"
#include "capture/grab.hpp"
#include "capture/monitors.hpp"
#include "core/channel.hpp"

namespace kivo::overlay {

using capture::CaptureKind;

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

// A colour pick waiting for its "Copied" label to have been seen.
struct PickedColor {
    Vec2 point;  // overlay coordinates of the loupe
    std::uint32_t pixel_x = 0, pixel_y = 0;
    std::uint32_t rgba = 0;  // red in the lowest byte, alpha 255
    double time = 0;
};

struct OverlayState {
    // The frozen picture's texture, filled by the first frame that draws it;
    // the monitor's texture is kept for its next capture.
    std::any texture;
    std::optional<PickedColor> copied;
    Receiver<capture::MonitorShot> other_shots;  // invalid when none
    capture::MonitorShot shot;
    std::vector<capture::MonitorInfo> screens;  // empty with one monitor
    std::vector<OverlayState> others;
    std::optional<Vec2> drag_start;    // monitor coordinates
    std::optional<Vec2> drag_current;
    std::optional<Vec2> pointer;
    bool use_cursor = false;  // the pointer was here at the grab: read the system's pointer first
    bool animations = true;
    bool screen_pick = false;
    CaptureKind kind = CaptureKind::Image;

    OverlayState() = default;
    // `animations`: the desktop's animation switch (true when unknown).
    OverlayState(capture::MonitorShot shot, CaptureKind kind, bool animations = true);
    OverlayState(OverlayState&&) noexcept = default;
    OverlayState& operator=(OverlayState&&) noexcept = default;
    // The picture buffer goes back to the grabber for the next capture.
    ~OverlayState();

    OverlayState set_other_screens(std::vector<capture::MonitorInfo> list,
                                   Receiver<capture::MonitorShot> receiver) &&;
    // An overlay for a shot of another monitor, with this one's kind and flags.
    OverlayState overlay_for(capture::MonitorShot other) const;
    // Takes the other monitors' shots that have arrived into `others`.
    void take_other_shots();
};

// The name of the frozen picture's texture for the monitor at logical
// (x, y): "overlay-snapshot-{x}-{y}".
std::string snapshot_texture_name(std::int32_t x, std::int32_t y);
std::string snapshot_texture_name(const OverlayState& state);

}  // namespace kivo::overlay
