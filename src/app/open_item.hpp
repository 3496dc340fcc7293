#pragma once
// What the main window has open: nothing, a picture in the annotation
// editor, a recording in the player, or a guide in the guide editor. The
// application object owns it; replacing it drops the old item without saving
// (callers run autosave_open_item first).

#include <filesystem>
#include <memory>
#include <variant>

#include "editor/editor.hpp"
#include "guide/editor/guide_editor.hpp"
#include "player/ui/player.hpp"

namespace kivo::app {

namespace open {

struct Nothing {};

// A picture in the annotation editor.
struct Editor {
    editor::Editor editor;
};

// A recording in the player.
struct Player {
    std::unique_ptr<player::Player> player;
};

// A guide in the guide editor.
struct GuideEditor {
    std::unique_ptr<guide::editor::GuideEditor> editor;
};

}  // namespace open

using OpenItem = std::variant<open::Nothing, open::Editor, open::Player, open::GuideEditor>;

inline bool is_open(const OpenItem& item) { return !std::holds_alternative<open::Nothing>(item); }

}  // namespace kivo::app
