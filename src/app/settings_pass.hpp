#pragma once
// The Settings window's step of the UI pass: drawn from the App's members
// (src/settings), its actions applied to them (app_settings_window.cpp).

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

class App;

// Nothing while the window is closed.
void show_settings_window(App& app, shell::Gui& gui);

}  // namespace kivo::app
