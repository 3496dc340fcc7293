// The Settings window's wiring: what it draws from, read off the App, and
// what it hands back applied to the App. The settings are written at the end
// of each frame whose text differs from the frame's start, so no action
// needs to save.

#include <string>
#include <utility>
#include <variant>

#include "app/app.hpp"
#include "app/settings_pass.hpp"
#include "settings/settings_ui.hpp"
#include "settings/settings_window.hpp"

namespace kivo::app {

namespace {

SettingsView settings_view(const App& app) {
    return {app.settings, app.recording_shortcut, app.updates.checker && app.updates.checker->running(),
            app.update_offer(), app.shortcut_registry.unavailable()};
}

struct ApplySettingsAction {
    App& app;
    shell::Gui& gui;

    void operator()(settings_action::Close) const { app.settings_window.open = false; }
    void operator()(settings_action::ShowTab show) const { app.settings_window.tab = show.tab; }
    void operator()(settings_action::ChooseSaveFolder) const { app.ask_for_save_folder(); }
    void operator()(settings_action::LaunchAtLogin launch) const { app.services.set_launch_at_login(launch.on); }
    void operator()(settings_action::OpenAbout) const { app.about_open = true; }
    void operator()(settings_action::Update update) const { app.apply_banner_action(gui, update.action); }
    void operator()(settings_action::RecordShortcut record) const {
        app.recording_shortcut = record.action;
        app.unregister_shortcuts();
    }
    void operator()(settings_action::StopRecordingShortcut) const {
        if (!app.recording_shortcut) return;
        app.recording_shortcut.reset();
        app.apply_shortcuts();
    }
    void operator()(settings_action::ResetShortcut reset) const {
        app.set_shortcut(reset.action, std::string(config::info(reset.action).default_shortcut));
    }
    void operator()(settings_action::ResetAllShortcuts) const { app.reset_shortcuts(); }
};

}  // namespace

void show_settings_window(App& app, shell::Gui& gui) {
    if (!app.settings_window.open) return;
    const std::string before = settings_text(app.settings);
    SettingsFrame frame = settings_window(gui, app.settings_window, settings_view(app));
    if (frame.edited) app.settings = std::move(*frame.edited);
    for (const SettingsAction& action : frame.actions) std::visit(ApplySettingsAction{app, gui}, action);
    if (settings_text(app.settings) != before) app.services.save_settings(app.settings);
}

}  // namespace kivo::app
