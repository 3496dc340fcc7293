#pragma once
// What the open item's status bar shows at its right end.

#include <filesystem>

#include "shell/gui.hpp"

namespace kivo::main_window {

// The picture's file name in muted text and, rightmost, its size in pixels
// ("1920 × 1080") in faint text, ending at the status bar's right edge.
void ui_picture_info_label(shell::Gui& gui, const std::filesystem::path& path, int width, int height);

// The file name of the open video or guide page in muted text, ending at the
// status bar's right edge.
void ui_file_name_label(shell::Gui& gui, const std::filesystem::path& path);

}  // namespace kivo::main_window
