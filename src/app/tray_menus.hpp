#pragma once
// The tray icon with its menu, and the menu bar: built once by the
// application object and kept for its whole life.

#include <memory>
#include <optional>
#include <string>

#include "app/menus.hpp"
#include "platform/tray.hpp"

namespace kivo::app {

inline constexpr std::uint32_t kTrayIconSize = 44;  // pixels, whatever the display scale

class TrayAndMenus {
public:
    TrayAndMenus() = default;
    TrayAndMenus(Menus menus, std::unique_ptr<platform::TrayIcon> tray) : menus_(std::move(menus)), tray_(std::move(tray)) {}

    const Menus& menus() const { return menus_; }
    platform::TrayIcon* tray_icon() const { return tray_.get(); }

    // Rewrites the text of one of `menus().capture_menu_entries`.
    void set_capture_label(std::size_t entry, const std::string& text);
    // The text beside the tray icon (a pending capture's countdown, a
    // recording's time); a text it already shows is not sent again.
    void set_tray_title(const std::string& title);

private:
    Menus menus_;
    std::unique_ptr<platform::TrayIcon> tray_;
    // What the tray was last given: the frames of a recording ask for the
    // same time many times a second, and each change wakes the desktop thread.
    std::optional<std::string> tray_title_;
};

// Builds both menus, installs the menu-event handler (the first one of the
// process stays) and, when `with_tray`, makes the tray icon. No tray host, or
// no desktop at all, leaves the program without a tray icon, never without
// its menus.
TrayAndMenus build_tray_and_menus(CommandSender sender, bool with_tray);

}  // namespace kivo::app
