/*
 * Builds the menus and the tray icon, and later keeps the tray's texts in step with the menu
 * model. The model is the source: the tray's items are made from it, and a changed label is
 * written there before it goes to the tray. Without a tray the same object still works, holding a
 * null icon.
 */
#include "app/tray_menus.hpp"

#include "core/log.hpp"
#include "icon/icon.hpp"

namespace kivo::app {

namespace {

platform::TrayContents tray_contents(const Menus& menus, RgbaImage icon) {
    platform::TrayContents contents;
    // Separators are kept as items, so a position in `menus.tray` is also the position in this
    // list.
    for (const MenuEntry& entry : menus.tray)
        contents.items.push_back({entry.id, entry.label, entry.kind == MenuEntryKind::Separator});
    contents.tooltip = "Kivo";
    contents.title = "Kivo";
    contents.icon = std::move(icon);
    return contents;
}

bool icon_bytes_fit(const RgbaImage& icon, std::uint32_t size) {
    // The empty test matters for size 0, where the lengths would agree. At 44 the icon must hold
    // 44 * 44 * 4 = 7744 bytes.
    return !icon.pixels.empty() && icon.pixels.size() % 4 == 0 &&
           icon.pixels.size() == std::size_t(size) * size * 4;
}

}  // namespace

void TrayAndMenus::set_capture_label(std::size_t entry, const std::string& text) {
    if (entry >= menus_.capture_menu_entries.size()) return;
    const CaptureMenuEntry& place = menus_.capture_menu_entries[entry];
    menus_.entry(place).label = text;
    if (tray_ && place.place == MenuPlace::Tray) tray_->set_item_label(place.index, text);
}

void TrayAndMenus::set_tray_title(const std::string& title) {
    // An unset `tray_title_` equals no string, so the first title is sent whatever it is.
    if (!tray_ || tray_title_ == title) return;
    tray_->set_title(title);
    tray_title_ = title;
}

TrayAndMenus build_tray_and_menus(CommandSender sender, bool with_tray) {
    Menus menus = build_menus();
    install_menu_event_handler({std::move(sender), menus.commands});
    if (!with_tray) return TrayAndMenus(std::move(menus), nullptr);

    RgbaImage icon = icon::render_icon(kTrayIconSize);
    // An icon that cannot be made leaves the program quietly without a tray icon.
    if (!icon_bytes_fit(icon, kTrayIconSize)) return TrayAndMenus(std::move(menus), nullptr);
    // `menus` is read here and may only be moved out in the returns below.
    auto tray = platform::TrayIcon::create(tray_contents(menus, std::move(icon)),
                                           [](const std::string& id) { dispatch_menu_event(id); });
    if (!tray) {
        log::target("kivo::app")->warn("tray icon: {}", tray.error().full());
        return TrayAndMenus(std::move(menus), nullptr);
    }
    return TrayAndMenus(std::move(menus), std::move(*tray));
}

}  // namespace kivo::app
