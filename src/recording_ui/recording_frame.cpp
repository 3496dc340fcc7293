/*
 * Works out the shape, timing and coloured triangles of the frame around a region, and leaves
 * drawing to the caller. The phase from frame_phase can be passed to strip_mesh to turn the
 * gradient.
 */
#include "recording_frame.hpp"

#include <algorithm>
#include <cmath>

#include "branding/brand.hpp"

namespace kivo::app {

// Top and bottom strips take the corners, so none overlap. With a thickness of 4, a 100 x 50
// region at (10, 10) gets a top strip of 108 x 4 at (6, 6) and a left one of 4 x 50 at (6, 10).
std::array<FrameRect, 4> frame_strips(const FrameRect& r) {
    constexpr float t = kFrameThickness;
    return {{
        {r.x - t, r.y - t, r.width + 2 * t, t},
        {r.x - t, r.y, t, r.height},
        {r.x - t, r.y + r.height, r.width + 2 * t, t},
        {r.x + r.width, r.y, t, r.height},
    }};
}

// About one segment per 10 units: 95 gives 10. The lower bound of 1 keeps strip_mesh from dividing
// by zero.
int strip_segments(float length) {
    return int(std::min(128.0f, std::max(1.0f, std::ceil(length / 10.0f))));
}

float frame_phase(const RecordingFrame& frame, Clock::Instant now) {
    if (!frame.animated) return frame.phase;
    const double seconds = now > frame.start ? std::chrono::duration<double>(now - frame.start).count() : 0.0;
    // One turn takes 3 seconds: phase 0.8 after 1.5 s gives 1.3, which wraps to 0.3.
    const double turned = frame.phase + (seconds / 3.0 - std::floor(seconds / 3.0));
    return float(turned - std::floor(turned));
}

std::optional<Clock::Instant::duration> frame_repaint_delay(const RecordingFrame& frame, Clock::Instant now) {
    if (!frame.animated) return std::nullopt;
    const auto since = now > frame.start ? now - frame.start : Clock::Instant::duration::zero();
    const Clock::Instant::duration period = kFrameRepaint;
    // Waits until the next multiple of the period since the start, so late frames do not shift the
    // rhythm. With a period of 50 ms, 120 ms in gives 30 ms; exactly on a multiple it gives a full
    // period, never zero.
    return period - since % period;
}

StripMesh strip_mesh(FrameRect area, std::array<float, 2> strip_at, std::array<float, 2> centre, float phase) {
    const bool horizontal = area.width >= area.height;
    const int n = strip_segments(horizontal ? area.width : area.height);
    const auto colour_at = branding::brand_gradient_color(centre[0], centre[1], phase);
    StripMesh mesh;
    mesh.vertices.reserve(std::size_t(2 * (n + 1)));
    mesh.indices.reserve(std::size_t(6 * n));
    auto add = [&](float x, float y) {
        // Colours are sampled at the strip's place in strip_at's coordinates, not where it is
        // drawn, so separately drawn strips share one gradient around the centre.
        const float sx = strip_at[0] + (x - area.x), sy = strip_at[1] + (y - area.y);
        mesh.vertices.push_back({x, y, colour_at(sx, sy)});
    };
    for (int k = 0; k <= n; ++k) {
        const float t = float(k) / float(n);
        if (horizontal) {
            const float x = area.x + t * area.width;
            add(x, area.y);
            add(x, area.y + area.height);
        } else {
            const float y = area.y + t * area.height;
            add(area.x, y);
            add(area.x + area.width, y);
        }
    }
    for (int k = 0; k < n; ++k) {
        // Vertices come in pairs across the strip, so segment k joins pairs k and k + 1 with two
        // triangles. At 128 segments the highest index is 257, well within 16 bits.
        const auto a = std::uint16_t(2 * k);
        mesh.indices.insert(mesh.indices.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 2), std::uint16_t(a + 1),
                                                 std::uint16_t(a + 3), std::uint16_t(a + 2)});
    }
    return mesh;
}

}  // namespace kivo::app
