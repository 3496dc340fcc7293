// The application's tray, menus and global shortcuts: built by the
// constructor, re-registered when the user changes a shortcut, and the
// recording of a new shortcut from the Settings window's key presses.

#include <utility>

#include "app/app.hpp"
#include "core/log.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"
#include "shortcuts/key_capture.hpp"

namespace kivo::app {

namespace {

struct KeyName {
    shell::Key key;
    const char* name;
};

// The toolkit's names of the keys a shortcut recording looks at: letters,
// digits and F-keys can be recorded, Escape and Delete/Backspace act, the
// others are named only so that they are recognised and passed over.
constexpr KeyName kKeyNames[] = {
    {shell::Key::A, "A"}, {shell::Key::B, "B"}, {shell::Key::C, "C"}, {shell::Key::D, "D"}, {shell::Key::E, "E"},
    {shell::Key::F, "F"}, {shell::Key::G, "G"}, {shell::Key::H, "H"}, {shell::Key::I, "I"}, {shell::Key::J, "J"},
    {shell::Key::K, "K"}, {shell::Key::L, "L"}, {shell::Key::M, "M"}, {shell::Key::N, "N"}, {shell::Key::O, "O"},
    {shell::Key::P, "P"}, {shell::Key::Q, "Q"}, {shell::Key::R, "R"}, {shell::Key::S, "S"}, {shell::Key::T, "T"},
    {shell::Key::U, "U"}, {shell::Key::V, "V"}, {shell::Key::W, "W"}, {shell::Key::X, "X"}, {shell::Key::Y, "Y"},
    {shell::Key::Z, "Z"},
    {shell::Key::Num0, "0"}, {shell::Key::Num1, "1"}, {shell::Key::Num2, "2"}, {shell::Key::Num3, "3"},
    {shell::Key::Num4, "4"}, {shell::Key::Num5, "5"}, {shell::Key::Num6, "6"}, {shell::Key::Num7, "7"},
    {shell::Key::Num8, "8"}, {shell::Key::Num9, "9"},
    {shell::Key::F1, "F1"}, {shell::Key::F2, "F2"}, {shell::Key::F3, "F3"}, {shell::Key::F4, "F4"},
    {shell::Key::F5, "F5"}, {shell::Key::F6, "F6"}, {shell::Key::F7, "F7"}, {shell::Key::F8, "F8"},
    {shell::Key::F9, "F9"}, {shell::Key::F10, "F10"}, {shell::Key::F11, "F11"}, {shell::Key::F12, "F12"},
    {shell::Key::Escape, "Escape"}, {shell::Key::Enter, "Enter"}, {shell::Key::KeypadEnter, "Enter"},
    {shell::Key::Tab, "Tab"}, {shell::Key::Backspace, "Backspace"}, {shell::Key::Delete, "Delete"},
    {shell::Key::Insert, "Insert"}, {shell::Key::Space, "Space"}, {shell::Key::Left, "ArrowLeft"},
    {shell::Key::Right, "ArrowRight"}, {shell::Key::Up, "ArrowUp"}, {shell::Key::Down, "ArrowDown"},
    {shell::Key::Home, "Home"}, {shell::Key::End, "End"}, {shell::Key::PageUp, "PageUp"},
    {shell::Key::PageDown, "PageDown"}, {shell::Key::Minus, "Minus"}, {shell::Key::Equals, "Equals"},
    {shell::Key::Plus, "Plus"}, {shell::Key::KeypadMinus, "Minus"}, {shell::Key::KeypadPlus, "Plus"},
};

// This frame's presses in the main window, auto-repeats included.
std::vector<shortcuts::KeyPress> frame_key_presses() {
    const shell::Modifiers held = shell::modifiers();
    std::vector<shortcuts::KeyPress> presses;
    for (const KeyName& k : kKeyNames) {
        if (!shell::key_pressed(k.key, true)) continue;
        presses.push_back({.key = k.name, .alt = held.alt, .ctrl = held.ctrl, .shift = held.shift,
                           .mac_cmd = held.super, .command = held.ctrl});
    }
    return presses;
}

}  // namespace

void App::set_shortcut_notice(std::string text, NoticeKind kind) {
    log::target("kivo::app")->debug("notice: {}", text);
    set_notice(std::move(text), kind);
}

void App::start_tray_and_shortcuts() {
    if (services.desktop) {
        if (auto registry = ShortcutRegistry::start(command_sender())) {
            shortcut_registry = std::move(*registry);
        } else {
            shortcuts_unavailable_cause = registry.error().full();
            set_shortcut_notice(std::string(kShortcutsUnavailable) + shortcuts_unavailable_cause, NoticeKind::Failure);
        }
    } else {
        shortcuts_unavailable_cause = "the desktop services are off";
    }
    tray_and_menus = build_tray_and_menus(command_sender(), services.desktop);
}

void App::register_shortcuts_at_startup() {
    const auto failures = apply_shortcuts();
    log::target("kivo::app")->debug("global shortcuts registered, {} unavailable", failures.size());
    if (toast) return;
    if (auto notice = startup_shortcut_notice(failures)) set_shortcut_notice(std::move(*notice), NoticeKind::Failure);
}

std::vector<std::string> App::apply_shortcuts() {
    return app::apply_shortcuts(shortcut_registry, tray_and_menus, settings.shortcuts);
}

void App::unregister_shortcuts() { shortcut_registry.unregister_all(); }

void App::hold_keyboard_for_shortcut(shell::Gui& gui) {
    const bool wanted = recording_shortcut && settings_window.open && window_state == WindowState::Normal;
    if (wanted == keyboard_held_for_shortcut) return;
    keyboard_held_for_shortcut = wanted;
    gui.send_viewport_command(shell::kMainViewport, shell::command::GrabKeyboard{wanted});
}

config::Shortcuts App::working_shortcuts() const {
    return shortcuts::working_shortcuts(settings.shortcuts, shortcut_registry.unavailable());
}

void App::set_shortcut(config::CaptureAction action, std::string text) {
    // Saved by the Settings window, which sees the settings change: a write
    // of its own here could land after a newer one waiting in the writer.
    settings.shortcuts.insert_or_assign(action, std::move(text));
    recording_shortcut.reset();
    auto failures = apply_shortcuts();
    report_shortcut_result(std::move(failures), shortcut_changed_notice(action, settings.shortcuts));
}

void App::reset_shortcuts() {
    // Saved by the Settings window, which sees the settings change.
    settings.shortcuts = config::default_shortcuts();
    recording_shortcut.reset();
    auto failures = apply_shortcuts();
    report_shortcut_result(std::move(failures), std::string(kShortcutsReset));
}

void App::report_shortcut_result(std::vector<std::string> failures, std::string success) {
    // Stored and saved all the same, but nothing listens for the keys.
    if (!shortcut_registry.available()) {
        set_shortcut_notice(std::string(kShortcutsUnavailable) + shortcuts_unavailable_cause, NoticeKind::Failure);
        return;
    }
    const NoticeKind kind = failures.empty() ? NoticeKind::Done : NoticeKind::Failure;
    set_shortcut_notice(shortcut_result_notice(failures, std::move(success)), kind);
}

void App::follow_held_shortcut_keys() {
    if (!shortcut_registry.follow_held_keys()) return;
    label_capture_items(tray_and_menus, settings.shortcuts, shortcut_registry.unavailable());
    log::target("kivo::app")->debug("global shortcuts after a layout change, {} unavailable",
                                    shortcut_registry.unavailable().count());
}

void App::capture_shortcut_keys() {
    if (!recording_shortcut) return;
    const auto presses = frame_key_presses();
    if (presses.empty()) return;
    auto outcome = shortcuts::capture_shortcut(presses, *recording_shortcut, settings.shortcuts);
    // The recorder speaks only to say what is wrong with a press.
    if (outcome.notice) set_shortcut_notice(std::move(*outcome.notice), NoticeKind::Failure);
    switch (outcome.verdict) {
        case shortcuts::KeyCaptureOutcome::Verdict::Continue:
            return;
        case shortcuts::KeyCaptureOutcome::Verdict::Cancel:
            recording_shortcut.reset();
            apply_shortcuts();
            return;
        case shortcuts::KeyCaptureOutcome::Verdict::Store:
            set_shortcut(*recording_shortcut, std::move(outcome.text));
            return;
    }
}

}  // namespace kivo::app
