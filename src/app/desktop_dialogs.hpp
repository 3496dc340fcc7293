#pragma once
// The desktop's dialogs that the main window shows without waiting for them:
// the answer comes on the desktop thread and is taken on a later frame. What
// the one open now was asked for, and for which item.

#include <filesystem>
#include <variant>
#include <vector>

#include "editor/ui/menus.hpp"
#include "guide/editor/ui/guide_export.hpp"
#include "library/listing.hpp"

namespace kivo::app {

// The item a dialog was asked for: its editor's address and its file. The
// address is only compared, never followed; the file tells apart a later item
// that the same storage holds.
struct DialogItem {
    const void* item = nullptr;
    std::filesystem::path path;
    bool operator==(const DialogItem&) const = default;
};

// The save dialog open now: an export of a picture (the open one, or the
// open guide's picture edit) or of the guide.
struct SaveAsked {
    DialogItem item;
    std::variant<editor::SaveQuestion, guide::editor::ExportQuestion> what;
};

// The delete question open now: the captures it names, one alone or a selection.
struct DeleteAsked {
    std::vector<library::LibraryItem> items;
    bool selection = false;
};

}  // namespace kivo::app
