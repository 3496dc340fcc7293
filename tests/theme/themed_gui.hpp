#pragma once
// Dresses a test's Gui as the program dresses its own at start: the built-in
// fonts, the look, and (unless left out) the two start-up textures.

#include <imgui.h>

#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/startup_textures.hpp"
#include "theme/style.hpp"

namespace kivo::test {

inline void apply_theme(shell::Gui& gui, bool textures = true) {
    theme::register_fonts(gui.fonts());
    ImGuiStyle style = gui.style();
    theme::apply_style(style);
    gui.set_style(style);
    if (textures) theme::create_startup_textures(gui);
}

}  // namespace kivo::test
