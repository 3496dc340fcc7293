#pragma once
// The frame around a region being recorded: four thin strips just outside
// the region, coloured with the brand gradient that slowly turns around it.
// The strips lie outside the region so that they never cover a recorded
// pixel (X11 cannot keep a window out of a screen grab) and never take a
// click. Geometry, colours and timing here; the windows in
// recording_frame_ui.hpp.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/clock.hpp"
#include "core/color.hpp"

namespace kivo::app {

// A rectangle in screen points.
struct FrameRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FrameRect&) const = default;
};

struct RecordingFrame {
    Clock::Instant start{};  // when the frame was set
    FrameRect region;        // the recorded region
    float phase = 0;         // the gradient's starting angle, in turns
    bool animated = true;    // the gradient turns
};

inline constexpr float kFrameThickness = 3.0f;
// Asked-for repaints of a turning frame are this far apart, counted from its start.
inline constexpr std::chrono::milliseconds kFrameRepaint{33};

// Top, left, bottom, right; the top and bottom strips cover the corners.
std::array<FrameRect, 4> frame_strips(const FrameRect& region);

// Segments along a strip `length` points long: one per 10 points, 1 to 128.
int strip_segments(float length);

// The gradient's angle at `now`: the starting phase, turned once every 3
// seconds since the start when animated.
float frame_phase(const RecordingFrame& frame, Clock::Instant now);

// How long until the next repaint a turning frame needs; none when it stands still.
std::optional<Clock::Instant::duration> frame_repaint_delay(const RecordingFrame& frame, Clock::Instant now);

struct StripVertex {
    float x = 0, y = 0;  // in the strip window's drawing area
    Rgba8 colour;
};

// One strip's painting: (segments + 1) pairs of vertices across the strip,
// two triangles per segment, as vertex indices.
struct StripMesh {
    std::vector<StripVertex> vertices;
    std::vector<std::uint16_t> indices;
};

// The mesh filling the drawing area (x0, y0)-(x1, y1) of a strip whose
// top-left corner is at `strip_at` on the screen; each vertex takes the
// gradient colour of its screen position seen from the region's centre.
StripMesh strip_mesh(FrameRect area, std::array<float, 2> strip_at, std::array<float, 2> centre, float phase);

}  // namespace kivo::app
