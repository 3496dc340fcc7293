#pragma once
// Paths shown as text: file names on Linux are bytes, the names the program
// builds from them (companions, part files, messages) are UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace kivo::library {

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The path's file name as text (empty when it has none).
std::string file_name_text(const std::filesystem::path& path);

}  // namespace kivo::library
