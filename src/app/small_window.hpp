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

// Draws the window with `content` under its title; false when its close
// button was clicked in this frame.
bool small_window(shell::Gui& gui, const char* id, std::string_view title, float width,
                  const std::function<void()>& content);

// `text` wrapped to the window's width in `colour`.
void wrapped_text(std::string_view text, theme::Rgb colour);

}  // namespace kivo::app
