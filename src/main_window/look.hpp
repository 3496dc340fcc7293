#pragma once
// The main window's colours beyond the theme's palette, and small drawing
// helpers its panels share.

#include <imgui.h>

#include <functional>
#include <string_view>

#include "shell/id.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::main_window {

inline constexpr theme::Rgb kPanelFill = theme::BG;           // #15181E
inline constexpr theme::Rgb kContentFill{14, 16, 20};         // #0E1014
inline constexpr theme::Rgb kFieldFill = theme::BG_DEEP;      // #0B0D11
inline constexpr theme::Rgb kBoxFill{17, 20, 26};             // #11141A
inline constexpr theme::Rgb kPermissionsFill{52, 30, 38};     // #341E26
inline constexpr theme::Rgb kUpdateFill{33, 29, 56};          // #211D38

// The New-image menu that hangs from a button for a new blank picture: called
// right after the button, every frame, with the button's response.
using NewImageMenu = std::function<void(const theme::Response& button)>;

using theme::text_centred;
using theme::text_size;
// A label in `font` at `size` and `colour`, laid out at the cursor.
void label(ImFont* font, float size, theme::Rgb colour, std::string_view text);

// Runs `items` at the cursor and returns their width. Its background is
// painted after them, under them: fill #11141A, a 1-point #282D38 border,
// corners of 15 and 4 points of margin all round.
float framed_box(const std::function<void()>& items);

// Lays `items` out so that they end at `right_edge`: the width they took the
// frame before is kept under `id`; when it changes, one more frame is asked
// for and the group settles there.
void right_aligned(shell::Gui& gui, shell::Id id, float right_edge, const std::function<void()>& items);

}  // namespace kivo::main_window
