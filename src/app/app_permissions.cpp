// What the desktop lacks: the list kept fresh while the main window shows,
// the prompt once per settings file, the strip, the "Set up Kivo" window;
// and the About window.

#include <chrono>

#include "about/about_window.hpp"
#include "app/app.hpp"
#include "main_window/look.hpp"
#include "permissions/permissions_window.hpp"
#include "platform/services.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

PermissionList App::check_permissions() const {
    if (!permission_watch) return {};
    return permission_watch->check(shortcut_registry.available() && shortcut_registry.connected());
}

void App::start_permission_watch() {
    if (services.watch_permissions) permission_watch = services.watch_permissions();
    permissions.list = check_permissions();
    permissions.last_check = kivo::clock().now();
}

void App::permission_steps(shell::Gui& gui) {
    const Clock::Instant now = kivo::clock().now();
    if (recheck_due(permissions.last_check, now)) {
        permissions.list = check_permissions();
        permissions.last_check = now;
    }
    // The prompt waits for a settled list: what is not yet looked at counts
    // as present, and must not decide it.
    if (!permissions.prompt_decided) {
        if (!permission_watch || permission_watch->settled()) {
            // The list as it is once everything has been looked at.
            permissions.list = check_permissions();
            permissions.last_check = now;
            if (startup_prompt(permissions, settings)) services.save_settings(settings);
        } else {
            // Nothing wakes the window when the desktop has been looked at.
            gui.request_repaint_after(std::chrono::milliseconds(700));
        }
    }
    // Screen capture may come back while the window is away; the strip
    // follows. While the window is open its cards follow whatever changes,
    // a tray that appears included, without waiting for input.
    if (permissions.window_open || screen_capture_missing(permissions.list))
        gui.request_repaint_after(std::chrono::seconds(1));
}

std::vector<main_window::FrameStrip> App::frame_strips(shell::Gui& gui, BannerAction& banner) {
    std::vector<main_window::FrameStrip> strips;
    if (missing_count(permissions.list) != 0)
        strips.push_back({"##permissions-strip", main_window::kPermissionsFill, [this, &gui](const main_window::Rect&) {
                              if (permissions_strip(gui, permissions.list)) permissions.window_open = true;
                          }});
    if (auto offer = update_strip(gui, banner)) strips.push_back(std::move(*offer));
    return strips;
}

void App::permissions_window(shell::Gui& gui) {
    if (!permissions.window_open) return;
    const PermissionsWindowFrame frame = app::permissions_window(gui, permissions.list);
    if (frame.outcome.close) gui.request_repaint();
    apply_permissions_outcome(permissions, frame.outcome);
}

void App::about_window(shell::Gui& gui) {
    if (!about_open) return;
    // The link shows only while the update check knows of a newer version.
    std::optional<std::string_view> newer;
    if (updates.latest) newer = updates.latest->version;
    const AboutFrame frame = app::about_window(gui, newer);
    if (frame.open_download) open_download_page();
    if (frame.close) {
        about_open = false;
        gui.request_repaint();
    }
}

}  // namespace kivo::app
