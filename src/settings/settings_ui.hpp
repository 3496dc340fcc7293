#pragma once
// The Settings window drawn from its record and from what it shows this
// frame. The controls change a copy of the preferences, handed back when they
// differ; everything else the user asked for comes back as actions for the
// application to apply.

#include <optional>
#include <variant>
#include <vector>

#include "config/capture_action.hpp"
#include "config/settings.hpp"
#include "settings/settings_window.hpp"
#include "shortcuts/availability.hpp"
#include "update_ui/update_banner.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// What the window shows besides its own record.
struct SettingsView {
    const config::Settings& settings;
    // The shortcut row taking key presses, if one is.
    std::optional<config::CaptureAction> recording_shortcut;
    bool update_checking = false;
    // The newer version the update check found, with how it can be installed.
    std::optional<UpdateView> update_offer;
    // The shortcuts the desktop refused: their rows say so.
    shortcuts::UnavailableShortcuts unavailable_shortcuts;
};

namespace settings_action {
struct Close {};
struct ShowTab {
    SettingsTab tab;
};
struct ChooseSaveFolder {};
struct LaunchAtLogin {
    bool on;
};
struct OpenAbout {};
struct Update {
    BannerAction action;
};
// Start taking key presses for the action's row; its old keys stop listening meanwhile.
struct RecordShortcut {
    config::CaptureAction action;
};
// The recording a click, a tab change or a close abandons: the shortcuts come back, silently.
struct StopRecordingShortcut {};
struct ResetShortcut {
    config::CaptureAction action;
};
struct ResetAllShortcuts {};
}  // namespace settings_action

using SettingsAction = std::variant<settings_action::Close, settings_action::ShowTab, settings_action::ChooseSaveFolder,
                                    settings_action::LaunchAtLogin, settings_action::OpenAbout, settings_action::Update,
                                    settings_action::RecordShortcut, settings_action::StopRecordingShortcut,
                                    settings_action::ResetShortcut, settings_action::ResetAllShortcuts>;

struct SettingsFrame {
    // The preferences as the controls left them, when they changed any.
    std::optional<config::Settings> edited;
    // In the order asked, to be applied after `edited`.
    std::vector<SettingsAction> actions;
};

// One frame of the window; the caller draws it only while the record says it is open.
SettingsFrame settings_window(shell::Gui& gui, const SettingsWindowState& state, const SettingsView& view);

// The Shortcuts tab's "Reset all to defaults" button, greyed unless `enabled`;
// true when pressed while enabled.
bool reset_all_shortcuts_button(shell::Gui& gui, bool enabled);

}  // namespace kivo::app
