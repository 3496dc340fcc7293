#pragma once
// Which file the user runs, and whether an update may replace it in place.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "update/latest.hpp"

namespace kivo::update {

// The program file the user started: $APPIMAGE when running from an
// AppImage, else the target of /proc/self/exe; the same file the
// start-at-login entry names. Read once, at start-up, before any update could
// replace the file; the error says why there is none.
const Result<std::filesystem::path>& installed_copy();

// Whether this process may write to a path; a seam, as root may write anywhere.
using WritableTest = std::function<bool(const std::filesystem::path&)>;
bool writable_by_us(const std::filesystem::path& path);

// A regular file, writable, in a writable folder.
bool is_replaceable(const std::filesystem::path& program, const WritableTest& writable = writable_by_us);

// Whether a package manager installed a file: the system updates those, and
// a swap behind its back would leave its records wrong. A seam for tests.
using PackagedTest = std::function<bool(const std::filesystem::path&)>;
// Listed in one of the dpkg file lists ("*.list") in `info_folder`; a file
// under /usr also counts when listed by its name from before /usr was merged
// ("/bin/kivo" for "/usr/bin/kivo").
bool listed_by_dpkg(const std::filesystem::path& program, const std::filesystem::path& info_folder);
// listed_by_dpkg over the system's database, read once per path.
bool installed_by_package(const std::filesystem::path& program);

// The manifest offers a Linux program file with a size and a SHA-256 of 64
// hexadecimal digits, and the installed copy can be replaced and is not the
// package manager's; otherwise the user is offered the download page instead.
bool can_update_in_place(const Latest& latest, const Result<std::filesystem::path>& copy,
                         const WritableTest& writable = writable_by_us,
                         const PackagedTest& packaged = installed_by_package);

// The downloaded file's name: the address's last segment, kept to ASCII
// letters, digits, ".", "_" and "-", ending in ".AppImage" and not starting
// with "."; else "the website lists an unexpected installer ({})".
Result<std::string> program_file_name(std::string_view url);

}  // namespace kivo::update
