#pragma once
// Popups: their look (a tighter margin than windows, and a shadow), and
// placing those that hang from a control so that they stay on the window:
// ImGui keeps a popup inside the display only when it places it itself.

#include <imgui.h>

#include <cstdint>

#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::theme {

// A soft black shadow under a rounded rectangle.
struct Shadow {
    float offset_x = 0, offset_y = 0;
    float blur = 0;
    std::uint8_t alpha = 0;
};
inline constexpr Shadow kWindowShadow{0, 14, 40, 140};
inline constexpr Shadow kPopupShadow{0, 8, 24, 120};
// Menus and popups sit closer to their contents than windows do.
inline constexpr float kPopupMargin = 8;

// Paints `shadow` for the rectangle [min, max] with corners of `rounding`,
// only outside that rectangle: the window painted there is opaque, and this
// lets the window paint its shadow from its own draw list, after its
// background, while it still shows under it.
void paint_shadow(ImDrawList* painter, ImVec2 min, ImVec2 max, float rounding, const Shadow& shadow);
// Inside a window or popup, right after Begin: its shadow.
void paint_window_shadow(const Shadow& shadow);

// ImGui::BeginPopup with the popups' margin and shadow; EndPopup as usual.
bool begin_popup(const char* id, ImGuiWindowFlags flags = 0);

// The top-left corner for a popup of `size` wanted at `corner`, moved left
// and up as far as it must to end inside `display`, never past its top-left.
ImVec2 keep_inside(ImVec2 corner, ImVec2 size, ImVec2 display);

// Before BeginPopup(id): puts the popup's top-left corner at `corner`, or,
// with `right_aligned`, its top-right corner there; either way kept inside
// the display with the size the popup had the frame before.
void next_popup_at(shell::Gui& gui, const char* id, ImVec2 corner, bool right_aligned = false);
// Inside the popup, before EndPopup: keeps its size for the next frame.
void remember_popup_size(shell::Gui& gui, const char* id);

// Opens or closes the popup `id` of `control`; false when it must not be
// begun this frame.
bool toggle_popup(shell::Gui& gui, const char* id, const Response& control);

// A popup that hangs from a control: a click on the control opens it, the
// next closes it, and a click on it while a neighbour's popup is open moves
// straight over; it is placed at `corner` as next_popup_at says and, while
// open, shows `contents`.
template <typename Contents>
void toggled_popup(shell::Gui& gui, const char* id, const Response& control, ImVec2 corner, Contents contents,
                   bool right_aligned = false) {
    if (!toggle_popup(gui, id, control)) return;
    next_popup_at(gui, id, corner, right_aligned);
    if (!begin_popup(id)) return;
    contents();
    remember_popup_size(gui, id);
    ImGui::EndPopup();
}

}  // namespace kivo::theme
