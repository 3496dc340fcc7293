#pragma once
// One frame of one overlay in the current viewport: reads the toolkit's input,
// advances the state, copies a picked colour, paints, and answers.

#include <string_view>

#include "overlay/overlay_logic.hpp"
#include "shell/fonts.hpp"
#include "shell/gui.hpp"

namespace kivo::overlay {

struct OverlayFont {
    std::string_view family;
    float size;  // points
};

// Every font an overlay frame draws with, in the order of PaintFonts' fields.
// The start-up builds them with the others: a font first asked for by the
// overlay would rebuild the whole atlas on the UI thread between the shortcut
// and the overlay on screen.
inline constexpr OverlayFont kOverlayFonts[] = {
    {shell::Fonts::kProportional, 15}, {shell::Fonts::kMonospace, 12}, {shell::Fonts::kProportional, 24},
    {shell::Fonts::kProportional, 14}, {shell::Fonts::kProportional, 13}, {shell::Fonts::kProportional, 12},
};

// Makes the texture of the frozen picture of the monitor at logical (x, y),
// `width` x `height` pixels, ahead of its capture: a screen-sized texture
// costs the graphics driver a few hundred milliseconds to make. Kept, its
// pixels replaced by each capture, for every later one.
void prepare_snapshot_texture(shell::Gui& gui, std::int32_t x, std::int32_t y, std::uint32_t width,
                              std::uint32_t height);

// Call inside a scope that covers the viewport (border::run_in_overlay_scope).
// A picked colour goes to the clipboard through `copy`.
OverlayOutcome ui_overlay(shell::Gui& gui, OverlayState& state, const CopyText& copy);

}  // namespace kivo::overlay
