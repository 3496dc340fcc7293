#pragma once
// The tray menu and the menu bar as data, the map from menu ids to commands,
// and the handler that turns a clicked item's id into one command.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app_command.hpp"
#include "config/capture_action.hpp"

namespace kivo::app {

// Predefined entries have no id: the menu facility gives their text and action.
enum class MenuEntryKind : std::uint8_t { Item, Separator, Services, Hide, HideOthers, ShowAll, Minimize };

// A set of modifiers and one physical key named as key codes are ("KeyQ").
struct Accelerator {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string id;
    std::string label;
    std::optional<Accelerator> accelerator;
};

struct Submenu {
    std::string label;
    std::vector<MenuEntry> entries;
};

// Menu id (without the "bar-" prefix) to command.
using MenuCommandMap = std::unordered_map<std::string, AppCommand>;

inline constexpr std::string_view kMenuBarPrefix = "bar-";

enum class MenuPlace : std::uint8_t { Tray, MenuBar };

// Where the item of a capture action sits, so that its text can be rewritten.
struct CaptureMenuEntry {
    config::CaptureAction action;
    MenuPlace place;
    std::size_t submenu = 0;  // for the menu bar
    std::size_t index = 0;    // within the tray menu or the submenu
};

struct Menus {
    std::vector<MenuEntry> tray;
    std::vector<Submenu> menu_bar;  // "Kivo", "File", "Capture", "Window"
    // The tray's seven capture items in action order, then the menu bar's seven.
    std::vector<CaptureMenuEntry> capture_menu_entries;
    MenuCommandMap commands;

    MenuEntry& entry(const CaptureMenuEntry& place);
    const MenuEntry& entry(const CaptureMenuEntry& place) const;
};

AppCommand capture_command(config::CaptureAction action);

// The seven capture ids (the actions' names) and their commands.
MenuCommandMap capture_menu_actions();

// One item per action, in action order: id `prefix` + name, the short label.
std::vector<MenuEntry> capture_menu_items(std::string_view prefix);

// Both menus and the map of their fifteen ids.
Menus build_menus();

struct MenuEventHandler {
    CommandSender sender;
    MenuCommandMap commands;
};

// Strips "bar-", looks the id up (exactly, case and all) and sends its
// command, which also wakes the frame loop; an unknown id does nothing.
void on_menu_event(const MenuEventHandler& handler, std::string_view id);

// The process-wide handler: the first one installed stays (false when one
// already was). Menu events from any thread go to it.
bool install_menu_event_handler(MenuEventHandler handler);
void dispatch_menu_event(std::string_view id);

}  // namespace kivo::app
