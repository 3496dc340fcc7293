#pragma once
// The frame of the small windows over the main window (About, "Set up
// Kivo"): centred when they appear, a fixed width, as tall as their
// content, a bold title with a close button.

#include <functional>
#include <string_view>

#include "theme/palette.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// The windows over the main window stand at its centre, where they cannot be
// dragged from, and are never taller than the room between the top bar and
// the bottom edge, mirrored: what does not fit scrolls, so that the buttons
// at their end stay in reach however small the main window is.
inline constexpr float kWindowMargin = 12;  // points between the top bar and such a window
float centred_window_room(float main_height);
// Places the next window so and gives it `width` (Settings too, which draws
// its own frame); its flags must include ImGuiWindowFlags_NoMove.
void place_centred_window(float width);

// Draws the window with `content` under its title; false when its close
// button was clicked in this frame.
bool small_window(shell::Gui& gui, const char* id, std::string_view title, float width,
                  const std::function<void()>& content);

// The title in the bold face with a close button at the right end, as every
// window over the main window starts; false once the button is clicked.
bool window_title_row(shell::Gui& gui, std::string_view title);

// `text` wrapped to the window's width in `colour`.
void wrapped_text(std::string_view text, theme::Rgb colour);

}  // namespace kivo::app
