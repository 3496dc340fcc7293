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
// AppImage (the running file is then a mounted copy), else the target of
// /proc/self/exe. Computed on the first call, which start-up makes before
// any update could replace the file; the error says why there is none.
const Result<std::filesystem::path>& installed_copy();
// The same from given inputs, uncached: the value of APPIMAGE (null when
// unset) and the path /proc/self/exe names.
Result<std::filesystem::path> find_installed_copy(const char* appimage, const std::filesystem::path& self_exe);

// Whether this process may write to a path; a seam, as root may write anywhere.
using WritableTest = std::function<bool(const std::filesystem::path&)>;
bool writable_by_us(const std::filesystem::path& path);

// A regular file, writable, in a writable folder.
bool is_replaceable(const std::filesystem::path& program, const WritableTest& writable = writable_by_us);

// The manifest offers a Linux program file with a size and a SHA-256 of 64
// hexadecimal digits, and the installed copy can be replaced; otherwise the
// user is offered the download page instead.
bool can_update_in_place(const Latest& latest, const Result<std::filesystem::path>& copy,
                         const WritableTest& writable = writable_by_us);

// The downloaded file's name: the address's last segment, kept to ASCII
// letters, digits, ".", "_" and "-", ending in ".AppImage" and not starting
// with "."; else "the website lists an unexpected installer ({})".
Result<std::string> program_file_name(std::string_view url);

}  // namespace kivo::update
