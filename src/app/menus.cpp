/*
 * Builds both menus as plain data and turns a clicked id into a command. An item is tied to its
 * command only by its id, so the ids in the entries and the keys of the command map have to agree.
 * The capture items are recorded by place as well, which lets Menus::entry() find them again to
 * change their text. Clicks come in through dispatch_menu_event(), which passes them to the one
 * installed handler.
 */
#include "app/menus.hpp"

#include <memory>
#include <mutex>

namespace kivo::app {

namespace {

using config::CaptureAction;

MenuEntry item(std::string id, std::string label, std::optional<Accelerator> accelerator = std::nullopt) {
    return {MenuEntryKind::Item, std::move(id), std::move(label), std::move(accelerator)};
}

MenuEntry predefined(MenuEntryKind kind) { return {kind, {}, {}, std::nullopt}; }

// Meta plus a key, with shift on request: meta("KeyO", true) is Shift+Meta+O, beside the plain
// Meta+O.
Accelerator meta(std::string key, bool shift = false) {
    return {.shift = shift, .meta = true, .key = std::move(key)};
}

struct InstalledHandler {
    std::mutex mutex;
    std::unique_ptr<MenuEventHandler> handler;
};

// Never destroyed, so that an event from another thread while the process exits still finds a
// valid mutex.
InstalledHandler& installed() {
    static InstalledHandler* instance = new InstalledHandler();  // lives until the process ends
    return *instance;
}

}  // namespace

// Both constnesses of Menus::entry.
template <typename M>
auto& entry_in(M& menus, const CaptureMenuEntry& place) {
    // at() throws when a place no longer fits the menus, as after entries were removed.
    return place.place == MenuPlace::Tray ? menus.tray.at(place.index)
                                          : menus.menu_bar.at(place.submenu).entries.at(place.index);
}

MenuEntry& Menus::entry(const CaptureMenuEntry& place) { return entry_in(*this, place); }
const MenuEntry& Menus::entry(const CaptureMenuEntry& place) const { return entry_in(*this, place); }

AppCommand capture_command(CaptureAction action) { return AppCommand(config::info(action).command); }

MenuCommandMap capture_menu_actions() {
    MenuCommandMap map(7);
    for (CaptureAction action : config::kAllCaptureActions)
        map.emplace(std::string(config::info(action).name), capture_command(action));
    return map;
}

std::vector<MenuEntry> capture_menu_items(std::string_view prefix) {
    std::vector<MenuEntry> items;
    for (CaptureAction action : config::kAllCaptureActions) {
        const auto& info = config::info(action);
        items.push_back(item(std::string(prefix) + std::string(info.name), std::string(info.label)));
    }
    return items;
}

Menus build_menus() {
    Menus menus;
    menus.commands = capture_menu_actions();
    menus.commands.emplace("show", AppCommand::Show);
    menus.commands.emplace("about", AppCommand::About);
    menus.commands.emplace("quit", AppCommand::Quit);

    for (MenuEntry& capture : capture_menu_items("")) {
        // The tray's size before the push is both the action's number and the item's index: the
        // third item gets action 2 and index 2. This holds only while the capture items are the
        // first in the tray.
        menus.capture_menu_entries.push_back(
            {config::kAllCaptureActions[menus.tray.size()], MenuPlace::Tray, 0, menus.tray.size()});
        menus.tray.push_back(std::move(capture));
    }
    menus.tray.push_back(predefined(MenuEntryKind::Separator));
    menus.tray.push_back(item("show", "Open Kivo"));
    menus.tray.push_back(item("about", "About Kivo"));
    menus.tray.push_back(item("quit", "Quit Kivo"));

    Submenu kivo{"Kivo",
                 {item("about", "About Kivo"), predefined(MenuEntryKind::Separator),
                  predefined(MenuEntryKind::Services), predefined(MenuEntryKind::Separator),
                  predefined(MenuEntryKind::Hide), predefined(MenuEntryKind::HideOthers),
                  predefined(MenuEntryKind::ShowAll), predefined(MenuEntryKind::Separator),
                  item("quit", "Quit Kivo", meta("KeyQ"))}};
    Submenu file{"File",
                 {item("new-image", "New Image\u2026", meta("KeyN")), item("open-image", "Open Image\u2026", meta("KeyO")),
                  item("open-guide", "Open Guide\u2026", meta("KeyO", true)), predefined(MenuEntryKind::Separator),
                  item("close-item", "Close", meta("KeyW")), item("delete-item", "Delete\u2026", meta("KeyD"))}};
    // The prefix keeps these ids apart from the tray's; on_menu_event() strips it, so both share
    // one entry in the command map.
    Submenu capture{"Capture", capture_menu_items(kMenuBarPrefix)};
    Submenu window{"Window", {item("show", "Library"), predefined(MenuEntryKind::Minimize)}};
    menus.menu_bar = {std::move(kivo), std::move(file), std::move(capture), std::move(window)};
    // Capture's position in the list above; it has to change with the order of the submenus.
    constexpr std::size_t kCaptureSubmenu = 2;
    // The submenu holds nothing but the capture items, so i is the action's number and the entry's
    // index alike.
    for (std::size_t i = 0; i < config::kCaptureActionCount; ++i)
        menus.capture_menu_entries.push_back({config::kAllCaptureActions[i], MenuPlace::MenuBar, kCaptureSubmenu, i});

    menus.commands.emplace("new-image", AppCommand::NewImage);
    menus.commands.emplace("open-image", AppCommand::OpenImage);
    menus.commands.emplace("open-guide", AppCommand::OpenGuide);
    menus.commands.emplace("close-item", AppCommand::CloseItem);
    menus.commands.emplace("delete-item", AppCommand::DeleteItem);
    return menus;
}

void on_menu_event(const MenuEventHandler& handler, std::string_view id) {
    // Ids without the prefix, such as "quit", pass unchanged, and "bar-quit" would find the same
    // command.
    if (id.starts_with(kMenuBarPrefix)) id.remove_prefix(kMenuBarPrefix.size());
    if (handler.commands.empty()) return;
    // The map's keys are std::string and its lookup takes no view, hence the copy.
    auto found = handler.commands.find(std::string(id));
    if (found == handler.commands.end()) return;
    handler.sender.send(found->second);
}

bool install_menu_event_handler(MenuEventHandler handler) {
    // The test and the store share one lock, so of two threads installing at once only one gets
    // true.
    std::lock_guard lock(installed().mutex);
    if (installed().handler) return false;
    installed().handler = std::make_unique<MenuEventHandler>(std::move(handler));
    return true;
}

void dispatch_menu_event(std::string_view id) {
    // Held until the command is sent, and the mutex is not recursive: sending must not lead back
    // into this function or the install on the same thread. An event that comes before a handler
    // is installed is dropped.
    std::lock_guard lock(installed().mutex);
    if (installed().handler) on_menu_event(*installed().handler, id);
}

}  // namespace kivo::app
