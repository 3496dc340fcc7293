#pragma once
// The controls that set a guide's look: marker kind, colour and size, page
// quality, playback and theme, seconds per step. Each edits the value it is
// given in place, in the frame the user acts; the host notices the change.
// The guide editor's side panel and the Settings window's guide defaults
// share them.

#include <array>
#include <string_view>

#include "guide/guide_style.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::guide::editor {

struct PaletteColour {
    std::string_view name;
    Rgb8 colour;
};

inline constexpr std::array<PaletteColour, 6> kMarkerPalette{{
    {"Coral", {255, 94, 98}},
    {"Violet", {124, 77, 255}},
    {"Blue", {47, 128, 255}},
    {"Green", {34, 197, 94}},
    {"Amber", {245, 158, 11}},
    {"Pink", {236, 72, 153}},
}};

inline constexpr std::array<MarkerKind, 6> kMarkerKinds{MarkerKind::Ring,    MarkerKind::Dot,
                                                        MarkerKind::Pointer, MarkerKind::Hand,
                                                        MarkerKind::Spotlight, MarkerKind::Number};

inline constexpr float kMarkerButtonSide = 46;
inline constexpr float kSwatchSide = 24;
inline constexpr float kSecondsMin = 2.0f, kSecondsMax = 12.0f;

std::string_view marker_kind_label(MarkerKind kind);

// The six kinds, the current kind's name, the colours and the size.
void marker_picker(shell::Gui& gui, Style& style);
// One kind's button with its preview in `colour`; true when clicked.
bool marker_option_button(shell::Gui& gui, MarkerKind kind, bool selected, Rgb8 colour);
// The palette's swatches and the toolkit's colour button for any other colour.
void marker_colour_picker(shell::Gui& gui, Rgb8& colour);
void quality_picker(shell::Gui& gui, GuideQuality& quality);
// Autoplay, loop and branding switches, the theme row and its note.
void page_options_ui(shell::Gui& gui, Style& style);
void page_theme_row(shell::Gui& gui, PageTheme& theme);
// 2 to 12 seconds in half-second steps.
void step_seconds_slider(shell::Gui& gui, float& seconds);
// A value the slider would hold: clamped to its range, on a half second.
float snap_seconds(float seconds);

}  // namespace kivo::guide::editor
