#pragma once
// Paths shown as text: file names on Linux are bytes, the names the program
// builds from them (companions, part files, messages) are UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace kivo::library {

// The path's file name as text, ill-formed bytes shown as U+FFFD (empty when
// it has none).
std::string file_name_text(const std::filesystem::path& path);

}  // namespace kivo::library
