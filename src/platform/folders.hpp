#pragma once
// The per-user folders of the program on Linux.

#include <filesystem>
#include <optional>

namespace kivo::platform {

// $XDG_CONFIG_HOME/Kivo (default ~/.config/Kivo): settings.json, crash.log.
// None when neither XDG_CONFIG_HOME nor HOME is set. Creates nothing.
std::optional<std::filesystem::path> config_dir();
// $XDG_STATE_HOME/Kivo (default ~/.local/state/Kivo). Creates nothing.
std::optional<std::filesystem::path> state_dir();
// $HOME.
std::optional<std::filesystem::path> home_dir();
// XDG_PICTURES_DIR from user-dirs.dirs, else ~/Pictures. Creates nothing.
std::optional<std::filesystem::path> pictures_dir();
// $XDG_RUNTIME_DIR/Kivo (mode 0700), else config_dir(): where open.sock lives.
std::optional<std::filesystem::path> runtime_dir();
// A private temporary folder made once per process with mkdtemp (mode 0700).
std::optional<std::filesystem::path> temp_dir();
// /proc/self/exe.
std::optional<std::filesystem::path> program_path();

}  // namespace kivo::platform
