/*
 * Immediate-mode controls, run once per frame inside the host's current ImGui window: they show a
 * style value passed by reference and write it back when the user picks something else.
 * marker_picker lays out the kind buttons, then hands the colour to marker_colour_picker, which
 * draws the palette through swatch and adds a free colour button; page_options_ui likewise
 * includes page_theme_row. Nothing is kept here between frames, so what looks selected follows
 * from the value passed in. Buttons and swatches reserve their item first, then handle hover and
 * click, and paint last if visible.
 */
#include "guide/editor/ui/style_controls.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "border/segmented_control.hpp"
#include "guide/editor/ui/marker_drawing.hpp"
#include "guide/editor/ui/panel_text.hpp"
#include "shell/gui.hpp"
#include "theme/gradient_rect.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {
namespace {

constexpr float kItemGap = 8;
constexpr float kCornerRadius = 11;

// Starts the next item on this line when it fits, else on the next.
void wrap_before(float width, bool first) {
    // The first item has no neighbour in its group; the last item's rectangle would belong to
    // whatever was drawn before.
    if (first) return;
    // The content region is relative to the window while item rectangles are in screen
    // coordinates, hence the added window position.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // With the previous item ending at x = 100, a 46 wide button needs 100 + 8 + 46 = 154, and
    // stays on the line if the right edge is at 154 or beyond.
    const float after = ImGui::GetItemRectMax().x + kItemGap + width;
    if (after <= right) ImGui::SameLine(0, kItemGap);
}

// The entry's name is part of the item id, so palette names must differ from each other.
void swatch(const PaletteColour& entry, Rgb8& colour) {
    const theme::Response r = theme::allocate_item(std::string("##swatch-") + std::string(entry.name),
                                                   ImVec2(kSwatchSide, kSwatchSide), true);
    if (r.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ui::tooltip(entry.name);
    }
    if (r.clicked && colour != entry.colour) colour = entry.colour;
    if (!r.visible) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The disc's radius of 10 leaves a gap to the selection ring at 12, which is half the swatch's
    // side.
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    list->AddCircleFilled(centre, 10, IM_COL32(entry.colour[0], entry.colour[1], entry.colour[2], 255), 32);
    if (colour == entry.colour) list->AddCircle(centre, 12, theme::TEXT.u32(), 32, 2);
    else if (r.hovered) list->AddCircle(centre, 11.5f, theme::TEXT_MUTED.u32(), 32, 1);
}

}  // namespace

std::string_view marker_kind_label(MarkerKind kind) {
    switch (kind) {
        case MarkerKind::Ring: return "Ring";
        case MarkerKind::Dot: return "Dot";
        case MarkerKind::Pointer: return "Pointer";
        case MarkerKind::Hand: return "Hand";
        case MarkerKind::Spotlight: return "Spotlight";
        case MarkerKind::Number: return "Step number";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new kind has no label.
    return "";
}

bool marker_option_button(shell::Gui& gui, MarkerKind kind, bool selected, Rgb8 colour) {
    const std::string_view label = marker_kind_label(kind);
    const theme::Response r = theme::allocate_item(std::string("##marker-") + std::string(label),
                                                   ImVec2(kMarkerButtonSide, kMarkerButtonSide), true);
    // Asked before the visibility check, so the hover amount is also updated for a button that is
    // clipped.
    const float t = theme::hover_amount(gui, shell::Id::from_raw(r.id).with("hover"), r.hovered);
    if (r.hovered) ui::tooltip(label);
    if (!r.visible) return r.clicked;
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (selected) {
        theme::paint_gradient_rect(gui, list, r.min, r.max, std::uint8_t(kCornerRadius), IM_COL32_WHITE);
    } else {
        // From the card's fill and outline at rest to their hovered shades.
        list->AddRectFilled(r.min, r.max, theme::mix(theme::SURFACE, theme::SURFACE_HOVER, t).u32(), kCornerRadius);
        // The half-pixel inset centres the 1 wide outline on whole pixels inside the item.
        list->AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f),
                      theme::mix(theme::BORDER, theme::BORDER_STRONG, t).u32(), kCornerRadius, 0, 1);
    }
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    draw_marker_preview(list, gui, centre, kind, colour);
    return r.clicked;
}

void marker_picker(shell::Gui& gui, Style& style) {
    // The same gap both ways keeps wrapped rows as far apart as neighbouring buttons; it is popped
    // before the label below.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kItemGap, kItemGap));
    for (std::size_t i = 0; i < kMarkerKinds.size(); ++i) {
        const MarkerKind kind = kMarkerKinds[i];
        wrap_before(kMarkerButtonSide, i == 0);
        // The button call must stay on the left of the condition, as it also draws the button.
        if (marker_option_button(gui, kind, kind == style.marker, style.color) && kind != style.marker)
            style.marker = kind;
    }
    ImGui::PopStyleVar();
    ui::text(gui, 12, marker_kind_label(style.marker), ui::kMuted);
    ui::space(6);
    marker_colour_picker(gui, style.color);
    ui::space(6);
    ui::text(gui, 13, "Marker size", theme::TEXT);
    // The quality chooser's first option is "Small" too; each keeps ids of its own.
    ImGui::PushID("marker-size");
    border::segmented_control<MarkerSize>(
        gui, style.size, {{MarkerSize::Small, "Small"}, {MarkerSize::Medium, "Medium"}, {MarkerSize::Large, "Large"}});
    ImGui::PopID();
}

void marker_colour_picker(shell::Gui&, Rgb8& colour) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < kMarkerPalette.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        swatch(kMarkerPalette[i], colour);
    }
    ImGui::SameLine();
    // ImGui edits colours as fractions: 94 becomes about 0.369, and 0.369 × 255 rounds back to 94.
    float picked[3] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f};
    if (ImGui::ColorEdit3("##any-colour", picked, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoTooltip)) {
        // Converted back only when an edit is reported, so a colour nobody touches never goes
        // through the rounding.
        for (int c = 0; c < 3; ++c)
            colour[std::size_t(c)] = std::uint8_t(std::clamp(std::lround(picked[c] * 255.0f), 0l, 255l));
    }
    if (ImGui::IsItemHovered()) ui::tooltip("Any colour");
    ImGui::PopStyleVar();
}

void quality_picker(shell::Gui& gui, GuideQuality& quality) {
    ImGui::PushID("quality");
    border::segmented_control<GuideQuality>(gui, quality,
                                            {{GuideQuality::Small, "Small"},
                                             {GuideQuality::Balanced, "Balanced"},
                                             {GuideQuality::Sharp, "Sharp"},
                                             {GuideQuality::Lossless, "Lossless"}});
    ImGui::PopID();
}

void page_options_ui(shell::Gui& gui, Style& style) {
    theme::toggle_switch(gui, style.autoplay, "Play automatically");
    theme::toggle_switch(gui, style.loop, "Start over after the last step");
    theme::toggle_switch(gui, style.branding, "Show \u201cMade with Kivo\u201d");
    page_theme_row(gui, style.theme);
    ui::text(gui, 11.5f, "Auto follows the viewer's light or dark setting.", ui::kHint, true);
}

void page_theme_row(shell::Gui& gui, PageTheme& theme) {
    // Lowers the plain text to the line of the framed control that follows it.
    ImGui::AlignTextToFramePadding();
    ui::text(gui, 13, "Theme", theme::TEXT);
    ImGui::SameLine();
    border::segmented_control<PageTheme>(
        gui, theme, {{PageTheme::Auto, "Auto"}, {PageTheme::Light, "Light"}, {PageTheme::Dark, "Dark"}});
}

float snap_seconds(float seconds) {
    // Doubling, rounding and halving gives half seconds: 3.3 → 6.6 → 7 → 3.5. Both limits lie on a
    // half second, so clamping last keeps the step: 12.4 → 12.5 → 12.
    return std::clamp(std::round(seconds * 2) / 2, kSecondsMin, kSecondsMax);
}

void step_seconds_slider(shell::Gui&, float& seconds) {
    float value = seconds;
    if (theme::slider_float("##seconds", value, kSecondsMin, kSecondsMax, "%.1f s", -FLT_MIN, theme::kSliderValueWidth,
                            ImGuiSliderFlags_AlwaysClamp)) {
        const float snapped = snap_seconds(value);
        // A move that rounds back to the stored value writes nothing: from 3.0, a slider at 3.2
        // snaps to 3.0 again.
        if (snapped != seconds) seconds = snapped;
    }
}

}  // namespace kivo::guide::editor
