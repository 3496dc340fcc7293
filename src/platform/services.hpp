#pragma once
// Reaching past the GUI into the desktop: opening files and addresses,
// showing a file in the file manager, restarting, starting at login. Failures
// are logged (target "kivo::platform"); those of handing a file to the
// desktop also go to the caller, who can tell the user.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// Told, with the cause, when nothing could take a file or address handed to
// the desktop. Runs on the desktop thread, or on the caller's when the
// desktop services are unavailable.
using OpenFailed = std::function<void(std::string cause)>;

// Opens a file (a path) or an address (a URI) with the user's default
// application, on the desktop thread; returns at once. No shell is involved.
// A failure is logged and handed to `failed`.
void open_with_default_app(std::string_view target, OpenFailed failed = {});

// Opens a secure web address; anything else is refused with a warning.
void open_url(std::string_view url);
// "https://" and none of the characters a URL has no business carrying.
bool url_is_acceptable(std::string_view url);

// Shows the file selected in the file manager (FileManager1 over D-Bus);
// without one, opens the folder that holds it. When that fails too the
// failure is logged and handed to `failed`.
void show_in_folder(const std::filesystem::path& file, OpenFailed failed = {});

// Starts a new copy of the program and ends this one with status 0.
[[noreturn]] void restart();
// The same with the program file at `program`: after the file was replaced,
// /proc/self/exe still names the old one.
[[noreturn]] void restart(const std::filesystem::path& program);

// Writes or removes the autostart entry; waits for the file to be written.
void set_launch_at_login(bool enable);
// $XDG_CONFIG_HOME/autostart/kivo.desktop (default ~/.config/...).
std::optional<std::filesystem::path> autostart_entry_path();
// The entry that starts `program` at login.
std::string autostart_entry(const std::filesystem::path& program);

// The system decides about throttling on Linux: nothing to do.
void set_power_throttling(bool allowed);

}  // namespace kivo::platform
