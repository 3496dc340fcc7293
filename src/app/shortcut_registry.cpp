#include "app/shortcut_registry.hpp"

#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"

namespace kivo::app {

namespace {

using config::CaptureAction;

platform::HotkeyModifiers modifiers_of(const shortcuts::HotKey& hotkey) {
    return {.shift = hotkey.shift, .control = hotkey.control, .alt = hotkey.alt, .super = hotkey.super};
}

}  // namespace

void on_hotkey_event(const HotkeyContext& context, std::uint32_t id, bool pressed) {
    if (!pressed) return;
    std::optional<AppCommand> command;
    {
        std::lock_guard lock(context.map->mutex);
        auto found = context.map->commands.find(id);
        if (found != context.map->commands.end()) command = found->second;
    }
    if (!command) return;
    log::target("kivo::app")->debug("global shortcut {:#x} sends command {}", id, int(*command));
    context.sender.send(*command);
}

Result<ShortcutRegistry> ShortcutRegistry::start(CommandSender sender) {
    auto map = std::make_shared<HotkeyCommandMap>();
    auto facility = platform::GlobalHotkeys::start(
        [context = HotkeyContext{sender, map}](std::uint32_t id, bool pressed) {
            on_hotkey_event(context, id, pressed);
        },
        // Which keys are held is asked on the UI thread, in order with the
        // registrations: a list carried here could be older than one of them.
        [sender] { sender.send(AppCommand::ShortcutKeysChanged); });
    if (!facility) return fail(facility.error());
    return ShortcutRegistry(std::move(*facility), std::move(map));
}

std::vector<std::string> ShortcutRegistry::register_all(const config::Shortcuts& shortcuts) {
    unregister_all();
    unavailable_ = {};
    std::unordered_map<std::uint32_t, AppCommand> commands;
    std::vector<std::string> failures;
    for (CaptureAction action : config::kAllCaptureActions) {
        auto hotkey = shortcuts::shortcut_for_action(shortcuts, action);
        if (!hotkey) continue;
        // Without the facility no key starts anything; the start-up notice
        // has said why, so nothing is listed.
        if (!facility_) {
            unavailable_.add(action);
            continue;
        }
        // A second action on the same keys is refused, as the system refuses
        // a combination that is already registered.
        bool held = false;
        if (!commands.contains(hotkey->id())) {
            // Mapped even when refused: a later layout may free the keys,
            // and their press then starts the action.
            commands.emplace(hotkey->id(), capture_command(action));
            asked_.push_back({action, *hotkey});
            held = facility_->grab(hotkey->id(), modifiers_of(*hotkey), hotkey->key);
        }
        if (!held) {
            unavailable_.add(action);
            failures.push_back(
                fmt::format("{} ({})", config::info(action).label, shortcuts::hotkey_display_text(*hotkey)));
        }
    }
    std::lock_guard lock(map_->mutex);
    map_->commands = std::move(commands);
    return failures;
}

void ShortcutRegistry::unregister_all() {
    if (facility_)
        for (const Asked& asked : asked_) facility_->ungrab(asked.hotkey.id());
    asked_.clear();
    std::lock_guard lock(map_->mutex);
    map_->commands.clear();
}

bool ShortcutRegistry::follow_held_keys() {
    // While nothing is registered (a Settings row records) the marks are kept
    // for when the shortcuts come back. A facility that lost the display holds
    // nothing and can no longer say so: the marks stay as they were.
    if (!connected() || asked_.empty()) return false;
    const std::set<std::uint32_t> not_held = facility_->not_held();
    const shortcuts::UnavailableShortcuts before = unavailable_;
    for (const Asked& asked : asked_) unavailable_.set(asked.action, not_held.contains(asked.hotkey.id()));
    return unavailable_ != before;
}

std::string capture_item_text(CaptureAction action, const config::Shortcuts& shortcuts) {
    std::string text(config::info(action).menu_title);
    if (auto hotkey = shortcuts::shortcut_for_action(shortcuts, action))
        text += "    " + shortcuts::hotkey_display_text(*hotkey);
    return text;
}

std::vector<std::string> apply_shortcuts(ShortcutRegistry& registry, TrayAndMenus& menus,
                                         const config::Shortcuts& shortcuts) {
    std::vector<std::string> failures = registry.register_all(shortcuts);
    label_capture_items(menus, shortcuts, registry.unavailable());
    return failures;
}

void label_capture_items(TrayAndMenus& menus, const config::Shortcuts& shortcuts,
                         const shortcuts::UnavailableShortcuts& unavailable) {
    // An item names only keys that start it: one another program holds (or
    // any, without the facility) would do nothing.
    const config::Shortcuts working = shortcuts::working_shortcuts(shortcuts, unavailable);
    const auto& entries = menus.menus().capture_menu_entries;
    for (std::size_t i = 0; i < entries.size(); ++i) menus.set_capture_label(i, capture_item_text(entries[i].action, working));
}

std::optional<std::string> startup_shortcut_notice(const std::vector<std::string>& failures) {
    if (failures.empty()) return std::nullopt;
    return fmt::format("{}{}", kShortcutUnavailable, fmt::join(failures, ", "));
}

std::string shortcut_result_notice(const std::vector<std::string>& failures, std::string success) {
    if (failures.empty()) return success;
    return fmt::format("Couldn't register (used by another app?): {}", fmt::join(failures, ", "));
}

std::string shortcut_changed_notice(CaptureAction action, const config::Shortcuts& shortcuts) {
    const auto label = config::info(action).label;
    if (auto hotkey = shortcuts::shortcut_for_action(shortcuts, action))
        return fmt::format("{} is now {}", label, shortcuts::hotkey_display_text(*hotkey));
    return fmt::format("{} has no shortcut now", label);
}

}  // namespace kivo::app
