#pragma once
// The global shortcuts: the hot-key facility, the hot keys registered from
// the settings, the map from a pressed hot key's id to its command, and the
// texts of the capture menu items that show each shortcut.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app_command.hpp"
#include "app/tray_menus.hpp"
#include "config/settings.hpp"
#include "platform/global_hotkeys.hpp"
#include "shortcuts/availability.hpp"
#include "shortcuts/hotkey.hpp"

namespace kivo::app {

// Shared by the registry (UI thread) and the handler (hot-key thread).
struct HotkeyCommandMap {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, AppCommand> commands;
};

struct HotkeyContext {
    CommandSender sender;
    std::shared_ptr<HotkeyCommandMap> map;
};

// Only presses act: a press of a mapped hot key sends its command, which also
// wakes the frame loop.
void on_hotkey_event(const HotkeyContext& context, std::uint32_t id, bool pressed);

class ShortcutRegistry {
public:
    // Without the facility every operation does nothing.
    ShortcutRegistry() = default;
    ShortcutRegistry(std::unique_ptr<platform::GlobalHotkeys> facility, std::shared_ptr<HotkeyCommandMap> map)
        : facility_(std::move(facility)), map_(std::move(map)) {}

    // Starts the facility with its handlers: a press sends its command, a
    // change of the keys held sends ShortcutKeysChanged. The error says why
    // it could not.
    static Result<ShortcutRegistry> start(CommandSender sender);

    bool available() const { return facility_ != nullptr; }
    // The facility is there and still talks to the display.
    bool connected() const { return facility_ && facility_->connected(); }

    // Registers every action's shortcut afresh; the failures as "Label (Ctrl+Alt+C)",
    // in action order. Empty without the facility.
    std::vector<std::string> register_all(const config::Shortcuts& shortcuts);
    void unregister_all();
    // The actions whose shortcut does not work: the last register_all() could
    // not take it (every one that has a shortcut, without the facility), or
    // the keyboard layout has since put its keys where another program holds
    // them. Kept while a recording has the shortcuts unregistered: they come
    // back as they were.
    const shortcuts::UnavailableShortcuts& unavailable() const { return unavailable_; }
    // After the facility said that the keys it holds changed: asks which, and
    // marks the registered shortcuts accordingly. True when a mark changed.
    bool follow_held_keys();

    std::shared_ptr<HotkeyCommandMap> command_map() const { return map_; }

private:
    struct Asked {
        config::CaptureAction action;
        shortcuts::HotKey hotkey;
    };

    std::unique_ptr<platform::GlobalHotkeys> facility_;
    // Every hot key the facility was asked for, taken or not: it goes on
    // wanting a refused one, which a later layout may free, until unregistered.
    std::vector<Asked> asked_;
    shortcuts::UnavailableShortcuts unavailable_;
    std::shared_ptr<HotkeyCommandMap> map_ = std::make_shared<HotkeyCommandMap>();
};

// The menu title, four blanks and the shortcut, or the title alone.
std::string capture_item_text(config::CaptureAction action, const config::Shortcuts& shortcuts);

// Registers the shortcuts and writes those that work into every capture menu
// item. Returns the failures.
std::vector<std::string> apply_shortcuts(ShortcutRegistry& registry, TrayAndMenus& menus,
                                         const config::Shortcuts& shortcuts);
// Writes into every capture menu item the keys of its shortcut when they work.
void label_capture_items(TrayAndMenus& menus, const config::Shortcuts& shortcuts,
                         const shortcuts::UnavailableShortcuts& unavailable);

// ---- Notices.
inline constexpr std::string_view kShortcutsUnavailable = "Global shortcuts unavailable: ";
inline constexpr std::string_view kShortcutUnavailable = "Shortcut unavailable: ";
inline constexpr std::string_view kShortcutsReset = "Shortcuts reset to defaults";

// At start-up: none when every shortcut registered.
std::optional<std::string> startup_shortcut_notice(const std::vector<std::string>& failures);
// After a change: the failures when there are any, else `success`.
std::string shortcut_result_notice(const std::vector<std::string>& failures, std::string success);
// "Grab text is now Ctrl+Shift+T" or "Grab text has no shortcut now".
std::string shortcut_changed_notice(config::CaptureAction action, const config::Shortcuts& shortcuts);

}  // namespace kivo::app
