/*
 * Turns monitors into MonitorShot values and cuts selections out of them. grab_monitor reads the
 * picture on the calling thread while a second thread lists the windows, then joins both into one
 * shot. capture_other_monitors passes logical origins to a detached worker, which sends its shots
 * through a channel in list order. crop_to_rect needs only the shot, using the scale stored in it.
 */
#include "capture/grab.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "platform/screen_grab.hpp"

namespace kivo::capture {

namespace {

auto logger() { return log::target("kivo::capture"); }

void capture_worker_thread(Sender<MonitorShot> sender, std::vector<Point> origins, Point cursor) {
    for (const Point origin : origins) {
        Result<MonitorShot> shot = [&]() -> Result<MonitorShot> {
            // Looked up again at its turn, since the monitor may have gone or changed after the
            // origins were collected.
            auto monitor = monitor_at_origin(origin);
            if (!monitor) return fail("the screen is gone");
            return grab_monitor(*monitor, cursor);
        }();
        if (!shot) {
            logger()->warn("couldn't freeze the screen at ({}, {}): {}", origin.x, origin.y, shot.error().full());
            // One failed monitor does not keep the remaining ones from being grabbed.
            continue;
        }
        if (!sender.send(std::move(*shot))) return;  // the overlay is closed
    }
}

}  // namespace

Result<void> warm_grab(const Monitor& monitor) {
    return platform::warm_grab(monitor.x, monitor.y, monitor.width, monitor.height);
}

Result<MonitorShot> grab_monitor(const Monitor& monitor, Point cursor) {
    const float scale = desktop_scale();
    const Point origin = origin_at_scale(monitor, scale);
    const std::uint32_t width = round_to_u32(float(monitor.width) / scale);
    const std::uint32_t height = round_to_u32(float(monitor.height) / scale);

    // Started before the grab so that the two overlap in time; the captures are copies.
    auto windows = spawn("window list", [monitor, scale] {
        return list_windows_thread(monitor.x, monitor.y, monitor.width, monitor.height, scale);
    });
    Result<BgrxImage> grabbed = platform::grab_frame(monitor.x, monitor.y, monitor.width, monitor.height);
    // Joined before any error return, so the listing has ended whichever way this function leaves.
    auto listed = windows.join();

    if (!grabbed)
        return fail(std::move(grabbed.error())
                        .context(fmt::format("reading the screen at ({}, {}), {} \u00d7 {} from the X server",
                                             monitor.x, monitor.y, monitor.width, monitor.height)));
    BgrxImage& picture = *grabbed;
    if (width == 0 || height == 0 || picture.empty()) return fail("monitor reports a zero size");
    const Point pointer = to_logical_point(cursor);
    MonitorShot shot;
    // A failed listing costs only the window list; the shot is still delivered.
    shot.windows = listed ? std::move(*listed) : std::vector<PickableWindow>{};
    shot.x = origin.x;
    shot.y = origin.y;
    shot.width = width;
    shot.height = height;
    shot.cursor_x = pointer.x;
    shot.cursor_y = pointer.y;
    // Taken from the rounded logical width, not from the desktop scale: 2560 pixels at 1.5 give
    // 1707 points and a scale of about 1.4997, so 1707 points lead back to 2560 pixels.
    shot.scale = float(picture.width) / float(width);
    shot.image = std::move(picture);
    return shot;
}

RgbaImage crop_to_rect(const MonitorShot& shot, float x, float y, float width, float height) {
    return crop_to_rect(shot, x, y, width, height, [](std::uint32_t, std::uint32_t) { return RgbaImage{}; });
}

RgbaImage crop_to_rect(const MonitorShot& shot, float x, float y, float width, float height,
                       const PictureStorage& storage) {
    const BgrxImage& picture = shot.image;
    // Must come before the clamps, where a width of 0 minus 1 would wrap around.
    if (picture.empty()) return RgbaImage::filled(1, 1);
    const float s = shot.scale;
    // The start stays on a real pixel, so at least one is left for the size. In a picture 1920
    // wide at scale 1.5, x = 10.5 gives 16, and a width of 1300 asks for 1950 but gets 1904.
    const std::uint32_t x0 = std::min(round_to_u32(std::max(std::round(x * s), 0.0f)), picture.width - 1);
    const std::uint32_t y0 = std::min(round_to_u32(std::max(std::round(y * s), 0.0f)), picture.height - 1);
    const std::uint32_t w = std::max(1u, std::min(round_to_u32(width * s), picture.width - x0));
    const std::uint32_t h = std::max(1u, std::min(round_to_u32(height * s), picture.height - y0));
    RgbaImage out = storage(w, h);
    copy_to_rgba(picture, x0, y0, w, h, out);
    return out;
}

Receiver<MonitorShot> capture_other_monitors(std::span<const MonitorInfo> monitors, Point grabbed, Point cursor) {
    auto [sender, receiver] = channel<MonitorShot>();
    std::vector<Point> origins;
    // Both sides are logical origins, so `grabbed` must not be a physical position.
    for (const MonitorInfo& m : monitors)
        if (!(m.x == grabbed.x && m.y == grabbed.y)) origins.push_back({m.x, m.y});
    // The worker can outlive this call, so it owns its origins; the span may not be carried into
    // it.
    spawn("capture", [sender = std::move(sender), origins = std::move(origins), cursor]() mutable {
        capture_worker_thread(std::move(sender), std::move(origins), cursor);
    }).detach();
    // A structured binding is not moved implicitly on return.
    return std::move(receiver);
}

}  // namespace kivo::capture
