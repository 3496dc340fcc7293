#pragma once
// What the option rows and colour controls of the tools panel do to the
// editor once the user moved one of them. Each writes the tool setting first
// and then, while a mark is selected, the field of that mark's own kind. A
// discrete change takes one undo snapshot; a continuous one takes one for the
// whole pointer gesture. Nothing here runs just because a row is shown.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor.hpp"

namespace kivo::editor {

// The preset colours of the swatch row, in order.
inline constexpr std::array<Straight, 8> kSwatchColors = {{
    {0xEB, 0x3B, 0x34, 255}, {0xFF, 0x8C, 0x00, 255}, {0xFF, 0xD6, 0x00, 255}, {0x2E, 0xB8, 0x5C, 255},
    {0x1E, 0x88, 0xE5, 255}, {0x8E, 0x44, 0xEF, 255}, {0x18, 0x18, 0x18, 255}, {0xFF, 0xFF, 0xFF, 255},
}};

// The stamp picker's tooltips, in stamp order.
inline constexpr std::array<std::string_view, model::kStampShapeCount> kStampLabels = {
    "Check", "Cross", "Warning", "Question", "Info",  "Plus",     "Thumbs up", "Thumbs down",
    "Smile", "Sad",   "Heart",   "Star",     "Sparkle", "Lightning", "Idea",   "Flag",
    "Pin",   "Bookmark", "Eye",  "Lock",     "Clock", "Target",   "Arrow",     "Play",
};

// One snapshot per pointer gesture.
void gesture_undo(Editor& e);

void pick_swatch(Editor& e, Straight c);
void set_shape_choice(Editor& e, bool ellipse);
void set_width(Editor& e, float value);
void set_filled(Editor& e, bool value);
void set_text_size(Editor& e, float value);
void set_text_background(Editor& e, bool value);
void set_step_size(Editor& e, float value);
void set_stamp(Editor& e, model::StampShape shape);
void set_stamp_size(Editor& e, float value);
void set_magnify_zoom(Editor& e, float value);
void set_blur_style(Editor& e, model::BlurStyle style);
void set_blur_strength(Editor& e, float value);

// The tolerance row in percent of the per-channel tolerance.
int tolerance_percent(const Editor& e);
void set_tolerance_percent(Editor& e, int percent);

// The start number: the smallest Step number, or `next_step` without steps.
std::uint32_t shown_step_start(const Editor& e);
// Renumbers the steps so the smallest becomes `start` (0 counts as 1).
void set_step_start(Editor& e, std::uint32_t start);
// The number another picture's last step suggests carrying on at, when it
// differs from what this picture shows.
std::optional<std::uint32_t> continue_at(const Editor& e, std::uint32_t shown);

// Any angle in radians into (-pi, pi], tiny remainders to 0.
float wrap_rotation(float radians);
struct RotationInput {
    float degrees = 0.0f;        // the number field after the frame
    float shown_degrees = 0.0f;  // the mark's rotation at the start of it
    float turn = 0.0f;           // -90 / +90 from the turn buttons
    bool reset = false;
};
// Applies the rotation row to the selected mark; false when nothing changed.
bool apply_rotation(Editor& e, const RotationInput& in);

// The delete button: removes the selected mark with one undo step.
void delete_selected(Editor& e);

// The hexadecimal field while it has the focus: six digits apply at once,
// three only when `finished` (Enter or leaving the field). One stretch of
// typing takes one undo step.
void type_color_text(Editor& e, std::string text, bool finished);
// The field lost the focus: it shows the current colour again.
void leave_color_text(Editor& e);

// The colour picker: a press or drag on the saturation-value square, or on
// the hue bar, at a fraction of its width (and height) clamped to the area.
void pick_saturation_value(Editor& e, float fx, float fy);
void pick_hue(Editor& e, float fx);
// The hue the picker shows: the colour's own, or the kept one for a grey.
float shown_hue(Editor& e);

}  // namespace kivo::editor
