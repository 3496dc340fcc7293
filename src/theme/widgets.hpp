#pragma once
// The program's own controls, painted with the theme's palette. `gui` stands
// for ImGui's current window; every call lays out one item there.
//
// IDs: a control's ID comes from its label (and icon) within ImGui's ID
// stack, so two controls with the same label in one window would share one
// state. Controls repeated over a list therefore sit inside
// ImGui::PushID(index) ... ImGui::PopID().
//
// Clipping: a control outside the window's visible part is laid out and
// reports its Response (with `visible` false) but paints nothing, as ImGui's
// own controls do.

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "shell/id.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::theme {

enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, Danger = 3 };

struct Response {
    bool clicked = false;
    bool hovered = false;
    bool held = false;     // the pointer is pressed on it
    bool changed = false;  // the bound value changed (switches)
    bool visible = false;  // not clipped away: the control painted itself
    ImVec2 min, max;       // the allocated rectangle
    ImGuiID id = 0;
    ImVec2 size() const { return ImVec2(max.x - min.x, max.y - min.y); }
};

// 0..1 following `on` over 0.12 seconds.
float hover_amount(shell::Gui& gui, shell::Id id, bool on);

// An item of `size` at the cursor: clickable when `enabled`, otherwise it only
// takes up room (and never reports hovering or clicks). A clipped item is
// neither hovered nor clicked; its caller skips painting it.
Response allocate_item(std::string_view id_text, ImVec2 size, bool enabled);

// ImGui's Dummy: room of `size` at the cursor that takes no input; false when
// it is clipped away, and nothing need be painted there.
bool reserve_room(ImVec2 size);

// `icon` is one icon-font character as UTF-8, empty for none.
Response action_button(shell::Gui& gui, std::string_view icon, std::string_view label, ButtonKind kind);
// The width action_button takes for these, for rows laid out from the right.
float action_button_width(shell::Gui& gui, std::string_view icon, std::string_view label);

// A 50-point-high tile with an icon over a label.
Response toolbar_button(shell::Gui& gui, std::string_view icon, std::string_view label, bool selected, bool enabled);

// A square button showing one icon-font character; `tooltip` may be empty.
Response icon_button(shell::Gui& gui, std::string_view glyph, std::string_view tooltip, float size, bool enabled);

// A full-width row with a label and a switch at its right end; flips `value` when clicked.
Response toggle_switch(shell::Gui& gui, bool& value, std::string_view label);

// A slider whose value stands beside its rail, at its right, where the thumb
// never covers it. `width` takes in the rail, the gap and the value (0 or
// less: what the row has left, as ImGui's item widths); the value's column is
// `value_width` wide, or as wide as the text at either end of the range when
// that is wider. `format` as ImGui's. True in the frames the user moves it.
bool slider_int(const char* id, int& value, int low, int high, const char* format, float width, float value_width,
                ImGuiSliderFlags flags = 0);
bool slider_float(const char* id, float& value, float low, float high, const char* format, float width,
                  float value_width, ImGuiSliderFlags flags = 0);
// The column the value takes in rows that stack sliders, so that their rails line up.
inline constexpr float kSliderValueWidth = 60;
// The whole width of a slider whose rail is `rail` points long and whose
// value's column is `value_width`.
float slider_width(float rail, float value_width);

// A small upper-case heading.
void section_label(shell::Gui& gui, std::string_view text);

// The logo texture in a square of `size` points; empty when the texture is missing.
void paint_logo(shell::Gui& gui, float size);

// The box `text` takes at `size` in `font`.
ImVec2 text_size(ImFont* font, float size, std::string_view text);
// Draws `text` so that its box is centred on `centre`.
void text_centred(ImDrawList* painter, ImFont* font, float size, ImVec2 centre, ImU32 colour, std::string_view text);

// Upper case with the full mappings (ß becomes SS).
std::string to_upper(std::string_view text);

}  // namespace kivo::theme
