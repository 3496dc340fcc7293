#pragma once
// The row of capture tiles and each tile's context menu.

#include <filesystem>
#include <optional>
#include <vector>

#include "main_window/library_panel.hpp"

namespace kivo::main_window {

// Draws one tile per listed item in a row at the cursor of a sideways
// scrolling area; only the visible tiles are painted and ask for previews.
void ui_library_grid(shell::Gui& gui, LibraryState& state, const LibraryFrame& frame,
                     const std::optional<std::filesystem::path>& open_path, LibraryRequests& requests);

// The extension badge's text: the name's extension in capitals ("" for none).
std::string extension_badge(std::string_view name);

}  // namespace kivo::main_window
