#pragma once
// The Settings window drawn over the application object: its tabs read and
// change the App's settings, shortcuts and updater in place
// (app_settings_window.cpp, app_settings_tabs.cpp); its texts, colours and
// rows are in src/settings.

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

class App;

// The window step of the UI pass: nothing while the window is closed.
void show_settings_window(App& app, shell::Gui& gui);
void guide_tab(App& app, shell::Gui& gui);
void shortcuts_tab(App& app, shell::Gui& gui);

}  // namespace kivo::app
