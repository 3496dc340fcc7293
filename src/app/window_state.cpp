/*
 * Decides window sizes, positions and repaint needs from values passed in, with all state held in
 * the caller's structs. A resize is followed by arming the size watch, which the keep-alive then
 * consults frame by frame. The zoom lock is likewise stepped once a frame and acts only when
 * capturing starts or ends.
 */
#include "app/window_state.hpp"

#include <algorithm>
#include <cmath>

namespace kivo::app {

namespace {

constexpr float kHudGap = 12.0f;          // between the region and the bar
constexpr float kHudBottomMargin = 40.0f;  // above the monitor's bottom edge
constexpr float kFirstFrameHeightLoss = 80.0f;
constexpr Vec2 kFirstFrameFloor{640, 400};

}  // namespace

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool keepalive_step(RepaintKeepalive& keepalive, SizeWatch& watch, std::optional<Vec2> inner) {
    // The watch is consulted only once the countdown is at 0, and only while the keep-alive is
    // pending; arming the watch alone requests no frames.
    if (keepalive.pending && watch.active && keepalive.frames == 0) {
        if (inner && watch.frames < kSizeWatchFrames && distance(*inner, watch.size_at_request) <= kSizeTolerance) {
            ++watch.frames;
            return true;
        }
        // The new size has arrived, the watch ran out, or the size is unknown.
        watch.active = false;
        // One more counted frame follows: this call and the next return true, the one after clears
        // `pending` and returns false.
        keepalive = {true, 1};
        return true;
    }
    if (!keepalive.pending) return false;
    if (keepalive.frames == 0) {
        keepalive.pending = false;
        return false;
    }
    --keepalive.frames;
    return true;
}

void arm_size_watch(SizeWatch& watch, std::optional<Vec2> current, Vec2 target) {
    watch.frames = 0;
    if (!current) {
        watch.active = false;
        return;
    }
    watch.size_at_request = *current;
    // The distance is the diagonal one: a change of 1.5 points both ways gives about 2.12 and arms
    // the watch.
    watch.active = distance(*current, target) > kSizeTolerance;
}

void lock_zoom_step(ZoomLock& lock, bool capturing, ZoomSetting& setting) {
    if (capturing == lock.locked) return;
    if (capturing) {
        // Saved before it is overwritten; testing for a change above keeps later capturing frames
        // from saving the 1.0.
        lock.saved_zoom = setting.zoom;
        setting = {1.0f, false};
    } else {
        setting = {lock.saved_zoom, true};
    }
    lock.locked = capturing;
}

// `region` is relative to the monitor, whose origin is added only at the end. On 1920 x 1080, a
// region from (100, 200) to (700, 800) puts the bar at (230, 812); if it reached down to 1040, the
// bar would go above it, at y 136.
Rect recording_hud_rect(Vec2 monitor_origin, Vec2 monitor_size, Rect region) {
    const Vec2 bar = kRecordingHudSize;
    float y;
    if (monitor_size.y >= region.max.y + kHudGap + bar.y) {
        y = region.max.y + kHudGap;
    } else if (region.min.y - kHudGap - bar.y >= 0) {
        y = region.min.y - kHudGap - bar.y;
    } else {
        y = monitor_size.y - bar.y - kHudBottomMargin;
    }
    // On a monitor narrower than the bar the upper limit becomes 0, so the bar starts at the left
    // edge.
    const float x = std::min(std::max(monitor_size.x - bar.x, 0.0f),
                             std::max((region.min.x + region.max.x) * 0.5f - bar.x * 0.5f, 0.0f));
    const Vec2 at{monitor_origin.x + x, monitor_origin.y + y};
    return {at, {at.x + bar.x, at.y + bar.y}};
}

FirstFrameSize first_frame_size(Vec2 monitor) {
    Vec2 inner{monitor.x, monitor.y - kFirstFrameHeightLoss};
    inner.x = std::max(std::min(inner.x, kMainWindowSize.x), kFirstFrameFloor.x);
    inner.y = std::max(std::min(inner.y, kMainWindowSize.y), kFirstFrameFloor.y);
    // The minimum is capped by the size just chosen: 1280 x 720 gives 1280 x 640 for both, while
    // 1440 x 900 gives 1360 x 820 with a minimum of 1300 x 640.
    return {inner, {std::min(inner.x, kMainWindowMinSize.x), std::min(inner.y, kMainWindowMinSize.y)}};
}

}  // namespace kivo::app
