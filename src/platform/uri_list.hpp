#pragma once
// The file lists of the clipboard as text: "text/uri-list" (one URI a line,
// CR LF or LF, "#" comments) and "x-special/gnome-copied-files" ("copy" or
// "cut", then one URI a line). Kept apart from the clipboard's toolkit calls
// so that what another program put there can be read on its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

// The "file://" URI of `path`, made absolute; none when it has none.
std::optional<std::string> file_uri(const std::filesystem::path& path);

// The local files a "text/uri-list" names, in order; empty when any entry is
// not a local file.
std::vector<std::filesystem::path> files_of_uri_list(std::string_view text);

// The same for "x-special/gnome-copied-files"; empty unless its first line is
// "copy" or "cut".
std::vector<std::filesystem::path> files_of_copied_files(std::string_view text);

}  // namespace kivo::platform
