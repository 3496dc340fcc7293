#pragma once
// The library strip along the bottom of the main window: the heading with the
// tab control and the toolbar, then one sideways-scrolling row of tiles. The
// strip changes the tab, the search text and the selection itself; what
// reaches outside (opening, deleting, copying, the clipboard, the desktop) it
// returns as requests for the application object to carry out after drawing.

#include <filesystem>
#include <optional>
#include <vector>

#include "library/listing.hpp"
#include "library/preview/loader.hpp"
#include "main_window/library_state.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::main_window {

inline constexpr float kLibraryStripHeight = 168;
inline constexpr float kTileWidth = 156;
inline constexpr float kTileHeight = 100;
inline constexpr float kTileGap = 12;

struct LibraryRequests {
    // Carried out in this order by the library panel's caller.
    std::optional<library::LibraryItem> item_to_open;
    std::optional<library::LibraryItem> item_to_delete;
    bool delete_requested = false;  // the selection
    bool copy_requested = false;    // the selection
    std::vector<library::LibraryItem> copyable;  // the selection's pictures and recordings
    // Acted on at once, in the frame.
    bool show_library_folder = false;
    bool new_from_clipboard = false;
    bool open_dialog = false;
    std::optional<std::filesystem::path> open_with_default_app;
    std::optional<std::filesystem::path> show_in_folder;
    std::optional<std::filesystem::path> copy_picture;
    // Previews the visible tiles asked for, each (path, file time) once.
    std::vector<library::PreviewRequest> previews;
};

// The per-frame lists: the items the tab and search keep, and the selected
// ones among them that are not guides. Drops hidden paths from the selection.
// `listed` is the state's kept view: valid until the next prepare_library_frame.
struct LibraryFrame {
    const std::vector<library::LibraryItem>& listed;
    std::vector<library::LibraryItem> copyable;
};
LibraryFrame prepare_library_frame(LibraryState& state);

// Draws the strip into the current window, whose content region it fills.
// `copy_shortcut` is this frame's Ctrl+C for the selection (taken only while
// no widget has the keyboard focus).
LibraryRequests ui_library_panel(shell::Gui& gui, LibraryState& state,
                                 const std::optional<std::filesystem::path>& open_path);

// The text shown when no tile is: "Nothing matches" or "Your captures will appear here".
const char* library_empty_text(std::size_t listing_size);

}  // namespace kivo::main_window
