#pragma once
// The guide editor's central area: the selected step's picture fitted into
// the space with its marker, which a press or a drag on the picture moves,
// and the navigation row under it. While a picture is being marked up the
// area is the annotation editor's canvas.

#include <cstddef>
#include <optional>

#include "guide/editor/guide_editor.hpp"
#include "guide/editor/ui/view_logic.hpp"
#include "shell/gui.hpp"

namespace kivo::guide::editor {

inline constexpr char kLoadingText[] = "Loading\u2026";
inline constexpr char kUnreadablePictureText[] = "Couldn't read this step's picture";

// Draws the view into the current window for one frame. `animate_marker`:
// the desktop's animation setting (pulse the marker), true when unknown.
void guide_step_canvas(shell::Gui& gui, GuideEditor& editor, bool animate_marker);

// The navigation row for step `shown` of `count`: the step to show instead, if one was picked.
std::optional<std::size_t> step_nav_bar(shell::Gui& gui, std::size_t shown, std::size_t count);

// The top bar's "Cancel" and "Done" while a picture is being marked up:
// the keep value of the button pressed, if any.
std::optional<bool> picture_edit_bar(shell::Gui& gui);
// Ends the picture edit with `keep`; a failure becomes the notice.
PanelOutcome finish_picture_edit_outcome(GuideEditor& editor, bool keep);

}  // namespace kivo::guide::editor
