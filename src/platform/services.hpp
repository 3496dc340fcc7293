#pragma once
// Reaching past the GUI into the desktop: opening files and addresses,
// showing a file in the file manager, restarting, starting at login. Failures
// are logged (target "kivo::platform") and otherwise silent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// Opens a file (a path) or an address (a URI) with the user's default
// application, on the desktop thread; returns at once. No shell is involved.
void open_with_default_app(std::string_view target);

// Opens a secure web address; anything else is refused with a warning.
void open_url(std::string_view url);
// "https://" and none of the characters a URL has no business carrying.
bool url_is_acceptable(std::string_view url);

// Shows the file selected in the file manager (FileManager1 over D-Bus);
// without one, opens the folder that holds it.
void show_in_folder(const std::filesystem::path& file);

// Starts a new copy of the program and ends this one with status 0.
[[noreturn]] void restart();

// Writes or removes the autostart entry; waits for the file to be written.
void set_launch_at_login(bool enable);
// $XDG_CONFIG_HOME/autostart/kivo.desktop (default ~/.config/...).
std::optional<std::filesystem::path> autostart_entry_path();
// The entry that starts `program` at login.
std::string autostart_entry(const std::filesystem::path& program);

// The system decides about throttling on Linux: nothing to do.
void set_power_throttling(bool allowed);

}  // namespace kivo::platform
