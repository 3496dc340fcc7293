// This folder holds the Settings window: its record, its tabs handing back what was asked, their rows and texts.

#pragma once
// What the Settings window's tabs draw with in one frame: the copy of the
// preferences their controls change, what else they read, and the actions
// they hand back (settings_ui.cpp, settings_tabs.cpp).

#include <optional>
#include <vector>

#include "config/capture_action.hpp"
#include "config/settings.hpp"
#include "settings/settings_ui.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

struct SettingsDraw {
    shell::Gui& gui;
    const SettingsView& view;
    config::Settings edited;
    // The recording row as this frame's clicks left it, so that the rows
    // drawn after a click already show it.
    std::optional<config::CaptureAction> recording;
    std::vector<SettingsAction> actions;

    void stop_recording() {
        if (!recording) return;
        recording.reset();
        actions.emplace_back(settings_action::StopRecordingShortcut{});
    }
};

void guide_tab(shell::Gui& gui, config::GuideSettings& guide);
void shortcuts_tab(SettingsDraw& draw);

}  // namespace kivo::app
