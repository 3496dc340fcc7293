// Showing, hiding and reshaping the one main window. Every change goes to the
// shell as viewport commands, applied in the order sent.

#include "app/app.hpp"
#include "overlay/overlay_logic.hpp"
#include "platform/animations.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

namespace cmd = shell::command;

ImVec2 im(Vec2 v) { return ImVec2(v.x, v.y); }

std::optional<Vec2> inner_size(const shell::Gui& gui) {
    auto info = gui.viewport_info();
    if (!info) return std::nullopt;
    return Vec2{info->inner_size.x, info->inner_size.y};
}

Rect outer_rect(const shell::ViewportInfo& info) {
    const Vec2 at{info.outer_position.x, info.outer_position.y};
    return {at, {at.x + info.outer_size.x, at.y + info.outer_size.y}};
}

Rect inner_rect(const shell::ViewportInfo& info) {
    const Vec2 at{info.inner_position.x, info.inner_position.y};
    return {at, {at.x + info.inner_size.x, at.y + info.inner_size.y}};
}

}  // namespace

void App::hide_main_window(shell::Gui& gui) {
    if (window_state == WindowState::Normal) {
        // Only the ordinary window's geometry is worth coming back to.
        auto info = gui.viewport_info();
        saved_outer_rect = info ? std::optional(outer_rect(*info)) : std::nullopt;
        saved_inner_rect = info ? std::optional(inner_rect(*info)) : std::nullopt;
    }
    gui.send_viewport_command(shell::kMainViewport, cmd::Visible{false});
    gui.send_viewport_command(shell::kMainViewport, cmd::RedrawInterval{});
    window_state = WindowState::Hidden;
}

void App::restore_main_window(shell::Gui& gui, bool focus) {
    auto send = [&gui](shell::ViewportCommand c) { gui.send_viewport_command(shell::kMainViewport, std::move(c)); };
    send(cmd::AlwaysOnTop{false});
    send(cmd::RedrawInterval{});
    if (window_state != WindowState::Normal) {
        repaint_keepalive = {true, 2};
        gui.request_repaint();
        send(cmd::Decorations{true});
        send(cmd::Resizable{true});
        send(cmd::MinInnerSize{im(min_window_size)});
        const Vec2 target = saved_inner_rect ? saved_inner_rect->size() : kMainWindowSize;
        arm_size_watch(size_watch, inner_size(gui), target);
        send(cmd::InnerSize{im(target)});
        if (saved_outer_rect) send(cmd::OuterPosition{im(saved_outer_rect->min)});
    }
    if (focus) {
        send(cmd::Visible{true});
        send(cmd::Focus{});
    } else {
        repaint_keepalive = {true, 2};
        gui.request_repaint();
        send(cmd::Visible{true});
    }
    window_state = WindowState::Normal;
    keep_hidden = false;
}

void App::lock_zoom_while_capturing(shell::Gui& gui) {
    ZoomSetting setting{gui.zoom(), gui.keyboard_zoom()};
    lock_zoom_step(zoom_lock, holds_zoom(mode), setting);
    // A shortcut row that records takes Ctrl+0 and Ctrl+= as keys to record.
    if (!zoom_lock.locked) setting.keyboard_zoom = !recording_shortcut;
    gui.set_zoom(setting.zoom);
    gui.set_keyboard_zoom(setting.keyboard_zoom);
}

void App::return_main_window(shell::Gui& gui) {
    if (!keep_hidden) {
        restore_main_window(gui, true);
        return;
    }
    gui.send_viewport_command(shell::kMainViewport, cmd::AlwaysOnTop{false});
    hide_main_window(gui);
}

Rect App::show_recording_hud(shell::Gui& gui, Vec2 monitor_origin, Vec2 monitor_size, Rect region) {
    const Rect bar = recording_hud_rect(monitor_origin, monitor_size, region);
    repaint_keepalive = {true, 2};
    gui.request_repaint();
    arm_size_watch(size_watch, inner_size(gui), kRecordingHudSize);
    auto send = [&gui](shell::ViewportCommand c) { gui.send_viewport_command(shell::kMainViewport, std::move(c)); };
    send(cmd::Decorations{false});
    send(cmd::MinInnerSize{ImVec2(0, 0)});
    send(cmd::InnerSize{im(kRecordingHudSize)});
    send(cmd::OuterPosition{im(bar.min)});
    // X11 cannot keep a window out of a grab: the bar is placed beside the
    // recorded region instead (content protection has no command here).
    send(cmd::Visible{true});
    send(cmd::AlwaysOnTop{true});
    send(cmd::RedrawInterval{kBarRepaint});
    window_state = WindowState::RecordingHud;
    // The frame's colours start where the selection outline's stood; without
    // the desktop's answer they turn.
    const bool animated = platform::client_area_animations().value_or(true);
    const FrameRect outlined{monitor_origin.x + region.min.x, monitor_origin.y + region.min.y, region.size().x,
                             region.size().y};
    recording_frame =
        RecordingFrame{kivo::clock().now(), outlined, float(overlay::outline_phase(animated, gui.time())), animated};
    return bar;
}

}  // namespace kivo::app
