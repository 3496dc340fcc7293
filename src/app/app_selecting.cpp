// The selection overlays: one override-redirect window per monitor, each
// covering its monitor with the frozen picture. Their answers of one frame
// combine into one decision, acted on here.

#include <span>

#include <fmt/format.h>

#include "app/app.hpp"
#include "border/overlay_glue.hpp"
#include "capture/grab.hpp"
#include "capture/monitors.hpp"
#include "overlay/overlay_logic.hpp"
#include "overlay/overlay_ui.hpp"
#include "platform/shared_segments.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

shell::ViewportId overlay_viewport(std::int32_t x, std::int32_t y) {
    return shell::Id("kivo-overlay").with(std::uint64_t(std::uint32_t(x))).with(std::uint64_t(std::uint32_t(y)));
}

shell::ViewportId overlay_viewport(const overlay::OverlayState& o) { return overlay_viewport(o.shot.x, o.shot.y); }

// A borderless window over the whole monitor (logical origin and size) that
// the window manager leaves alone. Override-redirect windows never get focus
// from it, so the first overlay holds the keyboard and pointer grabs; the
// shell lets them go when the window is hidden, whatever ends the capture.
// Each monitor's overlay is made once and hidden between captures.
shell::ViewportOptions overlay_options(const capture::MonitorInfo& monitor, int number, bool grab) {
    shell::ViewportOptions options;
    options.title = fmt::format("Kivo overlay {}", number);
    options.position = ImVec2(float(monitor.x), float(monitor.y));
    options.inner_size = ImVec2(float(monitor.width), float(monitor.height));
    options.decorations = false;
    options.resizable = false;
    options.always_on_top = true;
    options.taskbar = false;
    options.override_redirect = true;
    options.grab_input = grab;
    options.kept = true;
    return options;
}

shell::ViewportOptions overlay_options(const overlay::OverlayState& o, int number, bool grab) {
    return overlay_options({{}, o.shot.x, o.shot.y, o.shot.width, o.shot.height}, number, grab);
}

overlay::OverlayOutcome show_overlay(shell::Gui& gui, overlay::OverlayState& o, int number, bool grab,
                                     const overlay::CopyText& copy) {
    overlay::OverlayOutcome outcome;
    gui.show_viewport(overlay_viewport(o), overlay_options(o, number, grab),
                      border::overlay_viewport_ui<overlay::OverlayOutcome>(
                          outcome, [&o, &copy](shell::Gui& g) { return overlay::ui_overlay(g, o, copy); }));
    return outcome;
}

// The selection has ended: the overlays give the keyboard and pointer back in
// this frame, not the next one that closes them, so that a key pressed
// meanwhile (the next shortcut) reaches whoever should have it.
void release_overlays(shell::Gui& gui, const overlay::OverlayState& primary) {
    gui.send_viewport_command(overlay_viewport(primary), shell::command::GrabInput{false});
    gui.send_viewport_command(overlay_viewport(primary), shell::command::Visible{false});
    for (const overlay::OverlayState& other : primary.others)
        gui.send_viewport_command(overlay_viewport(other), shell::command::Visible{false});
}

// The monitor an overlay for a capture at the cursor covers, in pixels and
// as the overlay places it; none for a full-screen capture of the only
// monitor, which shows no overlay.
struct OverlayMonitor {
    capture::Monitor monitor;
    capture::MonitorInfo at;
};

std::optional<OverlayMonitor> overlay_monitor(capture::Point cursor, bool full_screen) {
    const std::vector<capture::Monitor> monitors = capture::screen_monitors();
    // A full-screen capture of the only monitor shows no overlay.
    if (full_screen && monitors.size() < 2) return std::nullopt;
    auto monitor = capture::monitor_under(monitors, cursor);
    if (!monitor) return std::nullopt;
    const auto logical = capture::monitor_infos(std::span(&*monitor, 1), capture::desktop_scale());
    if (logical.empty()) return std::nullopt;
    return OverlayMonitor{*monitor, logical.front()};
}

}  // namespace

void App::ui_selecting(shell::Gui& gui) {
    auto& selecting = std::get<mode::Selecting>(mode);
    overlay::OverlayState& primary = *selecting.overlay;
    primary.take_other_shots();
    // The other screens' pictures come from a worker that wakes no frame: looked for until all are in.
    if (primary.other_shots.valid() && primary.others.size() + 1 < primary.screens.size())
        gui.request_repaint_after(std::chrono::milliseconds(16));

    const overlay::OverlayOutcome first = show_overlay(gui, primary, 1, true, services.copy_text);
    std::vector<overlay::OverlayOutcome> extras;
    for (std::size_t i = 0; i < primary.others.size(); ++i)
        extras.push_back(show_overlay(gui, primary.others[i], int(i) + 2, false, services.copy_text));

    const overlay::Decision decision = overlay::combine_outcomes(first, extras);
    using Tag = overlay::Decision::Tag;
    if (decision.tag == Tag::None) return;
    release_overlays(gui, primary);
    switch (decision.tag) {
        case Tag::None: return;
        case Tag::Cancel:
            mode = mode::Idle{};
            return_main_window(gui);
            return;
        case Tag::Color:
            mode = mode::Idle{};
            return_main_window(gui);
            // "Copied" only when the clipboard took it.
            if (decision.copy_error.empty()) set_status("Copied " + overlay::hex_color(decision.rgba));
            else set_error(fmt::format("Couldn't copy {}: {}", overlay::hex_color(decision.rgba), decision.copy_error));
            return;
        case Tag::Region: {
            // Out of the mode first; the other overlays go when this ends.
            std::unique_ptr<overlay::OverlayState> taken = std::move(selecting.overlay);
            mode = mode::Idle{};
            if (decision.extra) {
                overlay::OverlayState chosen = std::move(taken->others[*decision.extra]);
                start_selected_capture(gui, chosen, decision.region);
            } else {
                start_selected_capture(gui, *taken, decision.region);
            }
            return;
        }
    }
}

void App::prepare_overlay(shell::Gui& gui, capture::Point cursor, bool full_screen) {
    const auto target = overlay_monitor(cursor, full_screen);
    if (!target) return;
    const capture::Monitor& monitor = target->monitor;
    const capture::MonitorInfo& at = target->at;
    // The texture first: its storage is our own work, while making the window
    // waits on the server, busy meanwhile with the grab's warm-up.
    overlay::prepare_snapshot_texture(gui, at.x, at.y, monitor.width, monitor.height);
    const shell::ViewportId id = overlay_viewport(at.x, at.y);
    if (gui.viewport_info(id)) return;  // kept from an earlier capture, read through then
    const std::vector<platform::SharedSegment> before = platform::mapped_shared_segments();
    gui.prepare_viewport(id, overlay_options(at, 1, true));
    // A new window's shared back buffer is read through by the server now,
    // not in its first frame.
    std::vector<platform::SharedSegment> fresh = platform::new_shared_segments(
        before, platform::mapped_shared_segments(), std::size_t(monitor.width) * monitor.height * 4);
    if (fresh.empty() || (overlay_warm_up.joinable() && !overlay_warm_up.finished())) return;
    if (overlay_warm_up.joinable()) (void)overlay_warm_up.join();
    overlay_warm_up = spawn("overlay warm-up", [fresh = std::move(fresh)] { platform::have_server_read(fresh); });
}

void App::make_overlay_ahead(shell::Gui& gui) {
    if (overlay_ahead == OverlayAhead::Made || !is_idle(mode)) return;
    // Start-up's own work first: the fonts with every character, which come
    // in between two frames with a texture of their own.
    if (gui.fonts().reduced() || gui.fonts().pending()) return;
    if (grab_warm_up.joinable() && !grab_warm_up.finished()) return;  // it wakes a frame when done
    const capture::Point cursor = capture::cursor_position().value_or(capture::Point{0, 0});
    const auto target = overlay_monitor(cursor, false);
    if (!target) {
        overlay_ahead = OverlayAhead::Made;  // no screen to cover: the shortcut finds out itself
        return;
    }
    // A screen-sized texture and a screen-sized window each hold the UI
    // thread a while: one per frame, so that input is read in between. The
    // grab's shared memory is the server's to touch, on a worker; the window
    // waits for it, as the server reads the window's buffer through too.
    if (overlay_ahead == OverlayAhead::Waiting) {
        ready_grab(cursor, false, context_.waker());
        overlay::prepare_snapshot_texture(gui, target->at.x, target->at.y, target->monitor.width,
                                          target->monitor.height);
        overlay_ahead = OverlayAhead::TextureMade;
        gui.request_repaint();
        return;
    }
    prepare_overlay(gui, cursor, false);
    overlay_ahead = OverlayAhead::Made;
}

void App::start_selected_capture(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& r) {
    switch (chosen.kind) {
        case CaptureKind::Image:
            finish_capture(gui, capture::crop_to_rect(chosen.shot, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0,
                                                      [this](std::uint32_t w, std::uint32_t h) {
                                                          return capture_reserve.take_within(w, h);
                                                      }));
            return;
        case CaptureKind::Text: {
            RgbaImage picture = capture::crop_to_rect(chosen.shot, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            restore_main_window(gui, true);
            start_ocr(std::move(picture));
            return;
        }
        case CaptureKind::Scroll:
            start_scroll_capture(gui, chosen, r);
            return;
        case CaptureKind::Video:
            start_video_recording(gui, chosen, r);
            return;
        case CaptureKind::Guide:
            start_guide_recording(gui, chosen, r);
            return;
        case CaptureKind::Color:
            // A colour ends in the overlay itself; a region here takes nothing.
            return_main_window(gui);
            return;
    }
}

}  // namespace kivo::app
