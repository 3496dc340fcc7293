#pragma once
// The per-user folders of the program on Linux.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"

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
// $XDG_RUNTIME_DIR/Kivo, else config_dir(), made private: where open.sock lives.
// None when neither can be made private.
std::optional<std::filesystem::path> runtime_dir();
// A private temporary folder made once per process with mkdtemp (mode 0700)
// in the first of temp_bases() that takes it. The process holds a lock on it
// while it lives.
std::optional<std::filesystem::path> temp_dir();
// Where temporary folders are made, in order: $XDG_RUNTIME_DIR, $TMPDIR, /tmp.
std::vector<std::filesystem::path> temp_bases();
// Removes the temporary folders ("kivo-" and six characters, ours, not links)
// under `base` that hold something while no live process holds their lock:
// those of instances that crashed or were replaced. An empty folder may be
// one being made now and is left. Returns how many went.
int remove_gone_temp_dirs(const std::filesystem::path& base);
// The same under every one of temp_bases().
void remove_gone_temp_dirs();
// Makes `folder` (and its missing parents) a folder only this user may enter:
// created 0700, or an existing one of ours narrowed to 0700. A link, a folder of
// another user or anything but a folder is refused.
Result<void> ensure_private_folder(const std::filesystem::path& folder);

// /proc/self/exe.
std::optional<std::filesystem::path> program_path();

// The program file the user started, which the start-at-login entry and an
// update name: $APPIMAGE when running from an AppImage (the running file is
// then a mounted copy), else the target of /proc/self/exe. Read on the first
// call, which start-up makes before an update could replace the file; the
// error says why there is none.
const Result<std::filesystem::path>& program_file();
// The same from given inputs, uncached: the value of APPIMAGE (null when
// unset) and the link that names the running file.
Result<std::filesystem::path> find_program_file(const char* appimage, const std::filesystem::path& self_exe);

}  // namespace kivo::platform
