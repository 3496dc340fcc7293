#pragma once
// The per-user folders of the program on Linux.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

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
// A private temporary folder made once per process with mkdtemp (mode 0700,
// "kivo-" and six characters) in the first of temp_bases() that takes it.
// Before anything else goes in, the process marks it as Kivo's with a lock
// file of a fixed name, whose lock it holds while it lives.
std::optional<std::filesystem::path> temp_dir();
// Where temporary folders are made, in order: $XDG_RUNTIME_DIR, $TMPDIR, /tmp.
std::vector<std::filesystem::path> temp_bases();
// Marks `folder`, a temporary folder just made, as this instance's own: makes
// its lock file and takes the lock, which the descriptor holds. An error when
// the folder was swept away meanwhile (it then no longer exists).
Result<UniqueFd> mark_temp_dir(const std::filesystem::path& folder);
// The folder `name` under `base_fd`, opened, when it is a temporary folder
// Kivo made: named "kivo-" and six characters, a real folder (not a link) of
// this user that only they may enter, holding the mark as a plain file of
// this user. An empty descriptor otherwise.
UniqueFd open_marked_temp_dir(int base_fd, const char* name);
// What Kivo puts in its temporary folder besides the mark, by name: the
// tray's pictures ("tray-", a number, ".png") and the folders of update
// downloads ("kivo-update-" and six characters, holding the download).
inline constexpr std::string_view kTrayPicturePrefix = "tray-";
inline constexpr std::string_view kDownloadFolderPrefix = "kivo-update-";
// Removes the temporary folder `name` under `base_fd` when it is marked
// (open_marked_temp_dir) and no live process holds its mark, as the folder of
// an instance that crashed or was replaced: the kinds of files Kivo puts
// there, then the mark and the folder once nothing else is left. A folder
// without the mark is never touched. True when the folder went.
bool remove_gone_temp_dir(int base_fd, const char* name);
// The same for every such folder under `base`. Returns how many went.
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
