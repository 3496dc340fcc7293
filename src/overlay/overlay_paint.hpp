#pragma once
// What the overlay paints over its frozen picture, in overlay coordinates:
// hint bar, labels, guide lines, magnifier, selection outline and the frames
// of the region, colour and screen-pick modes.

#include <string_view>

#include <imgui.h>

#include "overlay/overlay_logic.hpp"

namespace kivo::overlay {

// The fonts the painting uses, looked up once per frame by the caller (their
// families and sizes: kOverlayFonts in overlay_ui.hpp).
struct PaintFonts {
    ImFont* hint = nullptr;        // proportional 15
    ImFont* label = nullptr;       // monospace 12
    ImFont* card_title = nullptr;  // proportional 24
    ImFont* card_text = nullptr;   // proportional 14
    ImFont* card_small = nullptr;  // proportional 13
    ImFont* loupe = nullptr;       // proportional 12
};

void draw_hint_bar(ImDrawList* painter, const Rect& screen, std::string_view text, ImFont* font);
void draw_label(ImDrawList* painter, float x, float y, std::string_view text, ImFont* font);
void draw_guide_line(ImDrawList* painter, ImVec2 a, ImVec2 b, const Rect& screen);
// The outline's points: the rounded rectangle grown by 1.5 points, a point at
// least every 10 points.
std::vector<ImVec2> selection_outline_points(const Rect& r);
void draw_selection_outline(ImDrawList* painter, const Rect& r, double phase);

// The frame for one step's result; `screen` is U, the monitor in overlay
// coordinates; `picture` is the frozen picture's texture.
void paint_frame(ImDrawList* painter, const OverlayState& state, const OverlayFrame& frame, Vec2 offset,
                 const Rect& screen, ImTextureID picture, const PaintFonts& fonts, double time);

}  // namespace kivo::overlay
