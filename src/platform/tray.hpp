#pragma once
// The tray icon (a StatusNotifierItem through libayatana-appindicator, on a
// tray that knows only XEmbed an icon of our own: tray_indicator.hpp) with
// its menu. Every GTK call runs on the desktop thread; the object itself is
// used from the main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::platform {

struct TrayMenuItem {
    std::string id;  // handed to the activation handler
    std::string label;
    bool separator = false;
};

struct TrayContents {
    std::vector<TrayMenuItem> items;
    std::string tooltip;
    std::string title;  // the text beside the icon, where the tray host shows one
    RgbaImage icon;
};

class TrayIcon {
public:
    // Called on the desktop thread with the id of the activated item.
    using ActivateHandler = std::function<void(const std::string& id)>;

    // Fails when the icon's picture cannot be written. The icon is built on
    // the desktop thread without waiting; without desktop services it does
    // nothing. A missing tray host is no failure: the icon shows once one appears.
    static Result<std::unique_ptr<TrayIcon>> create(TrayContents contents, ActivateHandler on_activate);

    virtual ~TrayIcon() = default;  // removes the icon from the tray

    // Item indexes are those of TrayContents::items.
    virtual void set_item_label(std::size_t index, const std::string& label) = 0;
    virtual void set_title(const std::string& title) = 0;

    // What the menu holds and does, as a click would (tests).
    virtual std::string item_label(std::size_t index) const = 0;
    virtual void activate(std::size_t index) = 0;
};

}  // namespace kivo::platform
