// Starting a capture and moving a pending one on: the main window hides, the
// screen is grabbed at the deadline, and the overlays go up.

#include "app/app.hpp"
#include "capture/grab.hpp"
#include "capture/pending.hpp"
#include "core/log.hpp"
#include "editor/canvas_gestures.hpp"
#include "h264/encoder.hpp"
#include "overlay/overlay_state.hpp"
#include "platform/animations.hpp"
#include "recording_ui/recording_frame_ui.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

capture::PendingCapture pending_of(const mode::Pending& p) {
    return {p.kind, p.full_screen, {p.cursor_x, p.cursor_y}, p.deadline};
}

}  // namespace

void App::start_capture_after_delay(shell::Gui& gui, CaptureKind kind, bool full_screen) {
    // A capture never starts over another one; the video or guide shortcut
    // pressed again while recording stops that recording.
    if (std::holds_alternative<mode::Recording>(mode) && kind == CaptureKind::Video) {
        stop_recording(gui);
        return;
    }
    if (std::holds_alternative<mode::GuideRecording>(mode) && kind == CaptureKind::Guide) {
        stop_guide_recording(gui, false);
        return;
    }
    if (!is_idle(mode)) return;
    if (editor::Editor* e = open_editor()) editor::finish_drawing(*e);
    const bool was_hidden = window_state == WindowState::Hidden;
    const auto info = gui.viewport_info();
    const bool had_focus = info && info->focused;
    // X11 cannot leave a window out of a grab: hiding it is what keeps it out.
    hide_main_window(gui);
    keep_hidden = capture::keep_hidden_after_request(keep_hidden, was_hidden, had_focus);
    const capture::Point cursor = capture::cursor_position().value_or(capture::Point{0, 0});
    const auto deadline = capture::capture_deadline(kivo::clock().now(), kind, settings.delay_secs, was_hidden);
    mode = mode::Pending{kind, full_screen, cursor.x, cursor.y, deadline};
    ready_grab(cursor, kind == CaptureKind::Image);
    prepare_overlay(gui, cursor, full_screen);
    if (kind == CaptureKind::Video || kind == CaptureKind::Guide) prepare_recording_frame(gui);
    gui.request_repaint();
}

void App::ready_grab(capture::Point cursor, bool picture, Waker done) {
    const std::vector<capture::Monitor> monitors = capture::screen_monitors();
    const auto monitor = capture::monitor_under(monitors, cursor);
    if (!monitor) return;
    // The picture the grab or the chosen region is copied into.
    if (picture) capture_reserve.prepare(monitor->width, monitor->height);
    if (grab_warm_up.joinable() && !grab_warm_up.finished()) return;
    if (grab_warm_up.joinable()) (void)grab_warm_up.join();
    // One that fails leaves the grab as it was; the grab reports its own failure.
    grab_warm_up = spawn("grab warm-up", [m = *monitor, done = std::move(done)] {
        (void)capture::warm_grab(m);
        done.wake();
    });
}

void App::advance_capture(shell::Gui& gui) {
    const auto* pending = std::get_if<mode::Pending>(&mode);
    if (!pending) return;
    const capture::PendingTick tick = capture::pending_tick(pending_of(*pending), kivo::clock().now(), settings.delay_secs);
    if (tick.tray_title) tray_and_menus.set_tray_title(*tick.tray_title);
    if (!tick.due) {
        gui.request_repaint_after(*tick.repaint_after);
        return;
    }
    fire_capture(gui, pending_of(*pending));
}

void App::fire_capture(shell::Gui& gui, const capture::PendingCapture& pending) {
    // A grab beside the warm-up would take a fresh segment.
    if (grab_warm_up.joinable()) (void)grab_warm_up.join();
    const std::vector<capture::Monitor> monitors = capture::screen_monitors();
    Result<capture::MonitorShot> shot = [&]() -> Result<capture::MonitorShot> {
        auto monitor = capture::monitor_under(monitors, pending.cursor);
        if (!monitor) return fail(std::move(monitor.error()));
        return capture::grab_monitor(*monitor, pending.cursor);
    }();
    if (!shot) {
        mode = mode::Idle{};
        restore_main_window(gui, true);
        set_error("Capture failed: " + shot.error().full());
        return;
    }
    const std::vector<capture::MonitorInfo> screens = capture::monitor_infos(monitors, capture::desktop_scale());
    if (pending.full_screen && screens.size() < 2) {
        mode = mode::Idle{};
        // Into the picture made while the window vanished, when it is ready.
        RgbaImage picture = capture_reserve.take(shot->image.width, shot->image.height);
        copy_to_rgba(shot->image, 0, 0, shot->image.width, shot->image.height, picture);
        finish_capture(gui, std::move(picture));
        return;
    }
    // The encoder's first start is slow: it warms up while the region is chosen.
    if (pending.kind == CaptureKind::Video && settings.video_format == config::VideoFormat::Mp4) h264::start_warm_up();
    const capture::Point origin{shot->x, shot->y};
    auto overlay = std::make_unique<overlay::OverlayState>(std::move(*shot), pending.kind,
                                                           platform::client_area_animations().value_or(true));
    if (screens.size() >= 2) {
        auto others = capture::capture_other_monitors(screens, origin, pending.cursor);
        *overlay = std::move(*overlay).set_other_screens(screens, std::move(others));
        overlay->screen_pick = pending.full_screen;
    }
    mode = mode::Selecting{std::move(overlay)};
    window_state = WindowState::Overlay;
    gui.request_repaint();
}

}  // namespace kivo::app
