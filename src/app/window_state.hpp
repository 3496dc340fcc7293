#pragma once
// What the one native main window currently is, and the bookkeeping that
// keeps frames coming while it is being shown or resized. Plain values and
// pure functions; the application object applies them with viewport commands.

#include <cstdint>
#include <optional>

namespace kivo::app {

enum class WindowState : std::uint8_t {
    Normal = 0,        // the ordinary main window
    Hidden = 1,        // hidden by the program (in the tray)
    Overlay = 2,       // the borderless overlay on which a region is chosen
    RecordingHud = 3,  // the small recording bar
};

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

struct Rect {
    Vec2 min, max;
    Vec2 size() const { return {max.x - min.x, max.y - min.y}; }
    bool operator==(const Rect&) const = default;
};

// While `pending`, every frame asks for another one, `frames` more times.
struct RepaintKeepalive {
    bool pending = false;
    std::uint8_t frames = 0;
};

// Watches a requested window size until the platform has applied it.
struct SizeWatch {
    bool active = false;
    Vec2 size_at_request;
    std::uint8_t frames = 0;
};

// Sizes within this distance count as the same.
inline constexpr float kSizeTolerance = 2.0f;
// Frames a size watch waits for the new size at most.
inline constexpr std::uint8_t kSizeWatchFrames = 30;

inline constexpr Vec2 kMainWindowSize{1360, 840};
inline constexpr Vec2 kMainWindowMinSize{1300, 640};
inline constexpr Vec2 kRecordingHudSize{340, 52};

float distance(Vec2 a, Vec2 b);

// One frame of the keep-alive: `inner` is the main window's inner size when
// the toolkit knows it. Returns whether another frame is wanted.
bool keepalive_step(RepaintKeepalive& keepalive, SizeWatch& watch, std::optional<Vec2> inner);

// Arms the watch for a window asked to take `target`: only when its current
// size is known and differs by more than the tolerance.
void arm_size_watch(SizeWatch& watch, std::optional<Vec2> current, Vec2 target);

// The recording bar's outer rectangle in screen points: below the region,
// else above it, else over it near the monitor's bottom edge; centred on the
// region and held inside the monitor.
Rect recording_hud_rect(Vec2 monitor_origin, Vec2 monitor_size, Rect region);

// The interface zoom held at 1.0 while a capture is under way, so that the
// overlay and the recording bar are drawn one point to one monitor point.
struct ZoomLock {
    bool locked = false;
    float saved_zoom = 1.0f;  // the zoom in force before the lock
};
struct ZoomSetting {
    float zoom = 1.0f;
    bool keyboard_zoom = true;
    bool operator==(const ZoomSetting&) const = default;
};
// One frame of the lock: `capturing` in the modes that hold the zoom. The
// first such frame remembers the zoom and sets 1.0 without keyboard zoom;
// the first frame after gives the zoom back with keyboard zoom on. Any
// other frame leaves `setting` as it is.
void lock_zoom_step(ZoomLock& lock, bool capturing, ZoomSetting& setting);

// The main window's first size on a monitor of `monitor` points: the monitor
// less 80 points of height, at most 1360 x 840, at least 640 x 400; the
// minimum is that at most 1300 x 640.
struct FirstFrameSize {
    Vec2 inner;
    Vec2 minimum;
};
FirstFrameSize first_frame_size(Vec2 monitor);

}  // namespace kivo::app
