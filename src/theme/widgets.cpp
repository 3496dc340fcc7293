/*
 * Paints the program's own buttons, switch, labels and logo straight into the window's draw list
 * and leaves layout and input to ImGui. A widget measures itself, takes its place with
 * allocate_item if it can be clicked or reserve_room if not, stops there when clipped, and
 * otherwise paints from the result. Hover and switch animations are kept by the Gui under ids
 * derived from the item's id, so the widgets hold no state of their own between frames. The
 * sliders differ: they wrap ImGui's slider and write the value beside it.
 */
#include "theme/widgets.hpp"

#include <imgui_internal.h>
#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <string>

#include "core/utf8.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/gradient_rect.hpp"
#include "theme/palette.hpp"
#include "theme/startup_textures.hpp"

namespace kivo::theme {

namespace {

constexpr float kHoverSeconds = 0.12f;
constexpr float kSwitchSeconds = 0.15f;

struct KindLook {
    Rgb label;
    Rgb icon;
};

KindLook kind_look(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::Primary: return {WHITE, WHITE};
        case ButtonKind::Secondary:
        case ButtonKind::Ghost: return {TEXT, TEXT_MUTED};
        case ButtonKind::Danger: return {DANGER, DANGER};
    }
    // A value outside the cases above gets the Secondary look.
    return {TEXT, TEXT_MUTED};
}

// Derived from the item's id, so the fade carries over from frame to frame and stays apart from
// the "switch" animation of the same item.
shell::Id hover_id(const Response& r) { return shell::Id::from_raw(r.id).with("hover"); }

// A 1-pixel border inside the rectangle.
void inner_border(ImDrawList* painter, ImVec2 min, ImVec2 max, ImU32 colour, float radius) {
    painter->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f), colour, radius, 0, 1);
}

// `t` is the hover amount, 0 to 1; each kind turns it into its own change: a brighter tint, a mix
// of two colours or more opacity.
void paint_action_background(shell::Gui& gui, ImDrawList* painter, const Response& r, ButtonKind kind, float t) {
    constexpr float kRadius = 9;
    switch (kind) {
        case ButtonKind::Primary:
            // The tint multiplies the texture: grey 235 at rest dims it a little, 255 at full
            // hover leaves it as it is, and 210 while held darkens it whatever `t` is.
            paint_gradient_rect(gui, painter, r.min, r.max, std::uint8_t(kRadius),
                                        grey(r.held ? 210 : 235 + 20 * t).u32());
            break;
        case ButtonKind::Secondary:
            painter->AddRectFilled(r.min, r.max, mix(SURFACE, SURFACE_HOVER, t).u32(), kRadius);
            inner_border(painter, r.min, r.max, mix(BORDER, BORDER_STRONG, t).u32(), kRadius);
            break;
        case ButtonKind::Ghost:
            if (t > 0) painter->AddRectFilled(r.min, r.max, SURFACE_HOVER.u32(t), kRadius);
            break;
        case ButtonKind::Danger:
            // The fill goes from 12% opacity at rest to 22% at full hover; halfway it is 17%,
            // alpha 43.
            painter->AddRectFilled(r.min, r.max, DANGER.u32(0.12f + 0.1f * t), kRadius);
            inner_border(painter, r.min, r.max, DANGER.u32(128.0f / 255.0f), kRadius);
            break;
    }
}

}  // namespace

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
    // FLT_MAX and a wrap width of 0 measure the text on unbroken lines. The end pointer is needed
    // because a string_view may not end in a null.
    return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

void text_centred(ImDrawList* painter, ImFont* font, float size, ImVec2 centre, ImU32 colour, std::string_view text) {
    const ImVec2 box = text_size(font, size, text);
    painter->AddText(font, size, ImVec2(centre.x - box.x / 2, centre.y - box.y / 2), colour, text.data(),
                     text.data() + text.size());
}

// ImGui's InvisibleButton, keeping what ItemAdd says about clipping.
Response allocate_item(std::string_view id_text, ImVec2 size, bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // GetID needs a terminated string, hence the copy. Items without text share "##item", so two
    // of them under the same id stack would get the same id.
    const std::string id(id_text.empty() ? "##item" : id_text);
    Response r;
    r.id = window->GetID(id.c_str());
    const ImVec2 item_size = ImGui::CalcItemSize(size, 0, 0);
    // The rectangle is set before the early return, so the caller gets it even when the window
    // skips its items.
    r.min = window->DC.CursorPos;
    r.max = ImVec2(r.min.x + item_size.x, r.min.y + item_size.y);
    if (window->SkipItems) return r;
    ImGui::ItemSize(item_size);
    // Must enclose both ItemAdd and ButtonBehavior: ImGui records the disabled state with the
    // item, and the behaviour then ignores the mouse.
    ImGui::BeginDisabled(!enabled);
    // False when the item is clipped; its room is already taken by ItemSize, so scrolling and
    // layout do not depend on it.
    r.visible = ImGui::ItemAdd(ImRect(r.min, r.max), r.id);
    if (r.visible) {
        bool hovered = false, held = false;
        r.clicked = ImGui::ButtonBehavior(ImRect(r.min, r.max), r.id, &hovered, &held);
    }
    ImGui::EndDisabled();
    // IsItemHovered and IsItemActive ask about the last item added, so both must be read before
    // anything else is submitted.
    r.hovered = r.visible && enabled && ImGui::IsItemHovered();
    r.held = r.visible && enabled && ImGui::IsItemActive();
    return r;
}

bool reserve_room(ImVec2 size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImRect room(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y));
    // Moves the cursor on, so callers that paint read the cursor position before calling. Id 0
    // below makes it a plain item that takes no input.
    ImGui::ItemSize(size);
    return ImGui::ItemAdd(room, 0);
}

float hover_amount(shell::Gui& gui, shell::Id id, bool on) { return gui.animate_bool(id, on, kHoverSeconds); }

// Shared by the measuring and the drawing function, so that the width fits the label drawn.
constexpr float kActionLabelSize = 13.5f;

float action_button_width(shell::Gui& gui, std::string_view icon, std::string_view label) {
    const float label_width = text_size(gui.fonts().font(kMedium, kActionLabelSize), kActionLabelSize, label).x;
    // 14 points of padding on each side, plus 24 for an icon, which is how far action_button moves
    // the label (from 14 to 38). A label 60 wide needs 88, or 112 with an icon; change these
    // numbers together.
    return label_width + 28 + (icon.empty() ? 0 : 24);
}

Response action_button(shell::Gui& gui, std::string_view icon, std::string_view label, ButtonKind kind) {
    constexpr float kLabelSize = kActionLabelSize, kIconSize = 19, kHeight = 34;
    ImFont* font = gui.fonts().font(kMedium, kLabelSize);
    const float width = action_button_width(gui, icon, label);
    // The icon is part of the id, so two buttons with the same label but different icons stay
    // apart.
    Response r = allocate_item(std::string(label) + "##action" + std::string(icon), ImVec2(width, kHeight), true);
    if (!r.visible) return r;
    const float t = hover_amount(gui, hover_id(r), r.hovered);

    ImDrawList* painter = ImGui::GetWindowDrawList();
    paint_action_background(gui, painter, r, kind, t);
    const KindLook look = kind_look(kind);
    const float middle = (r.min.y + r.max.y) / 2;
    float x = r.min.x + 14;
    if (!icon.empty()) {
        // A glyph 19 wide centred at 23 spans 13.5 to 32.5, which leaves 5.5 points before the
        // label.
        text_centred(painter, gui.fonts().font(kIcons, kIconSize), kIconSize, ImVec2(r.min.x + 23, middle),
                     look.icon.u32(), icon);
        x = r.min.x + 38;
    }
    if (!label.empty()) {
        const float height = text_size(font, kLabelSize, label).y;
        painter->AddText(font, kLabelSize, ImVec2(x, middle - height / 2), look.label.u32(), label.data(),
                         label.data() + label.size());
    }
    return r;
}

Response toolbar_button(shell::Gui& gui, std::string_view icon, std::string_view label, bool selected, bool enabled) {
    constexpr float kLabelSize = 11, kIconSize = 22, kHeight = 50, kRadius = 11;
    ImFont* font = gui.fonts().font(kMedium, kLabelSize);
    const ImVec2 label_box = text_size(font, kLabelSize, label);
    // A label 30 wide would give 46 and is raised to 50; one 60 wide gives 76.
    const float width = std::max(label_box.x + 16, 50.0f);
    Response r = allocate_item(std::string(label) + "##tool" + std::string(icon), ImVec2(width, kHeight), enabled);
    if (!r.visible) return r;
    const float t = hover_amount(gui, hover_id(r), r.hovered && enabled);

    ImDrawList* painter = ImGui::GetWindowDrawList();
    Rgb icon_colour, label_colour;
    float icon_opacity = 1, label_opacity = 1;
    if (selected) {
        // A selected button that waits keeps its colour, faded like the others.
        const float fade = enabled ? 1.0f : 0.4f;
        // The opacity travels in the tint's alpha, so the texture fades along with it.
        paint_gradient_rect(gui, painter, r.min, r.max, std::uint8_t(kRadius),
                                    grey(r.held ? 205 : 232 + 23 * t).u32(fade));
        icon_colour = label_colour = WHITE;
        icon_opacity = label_opacity = enabled ? 1.0f : 0.6f;
    } else {
        if (t > 0) painter->AddRectFilled(r.min, r.max, SURFACE_HOVER.u32(t), kRadius);
        if (enabled) {
            // Runs from (196, 201, 214) at rest to (236, 238, 243) at full hover, which is TEXT.
            icon_colour = {std::uint8_t(std::lround(196 + 40 * t)), std::uint8_t(std::lround(201 + 37 * t)),
                           std::uint8_t(std::lround(214 + 29 * t))};
            label_colour = mix(TEXT_MUTED, TEXT, t);
        } else {
            icon_colour = label_colour = TEXT_FAINT;
            icon_opacity = 0.5f;
            label_opacity = 0.6f;
        }
    }
    // While held, the icon and label sink by a point and the background stays, which reads as a
    // press.
    const float nudge = r.held ? 1 : 0;
    const float centre_x = (r.min.x + r.max.x) / 2;
    text_centred(painter, gui.fonts().font(kIcons, kIconSize), kIconSize, ImVec2(centre_x, r.min.y + 17 + nudge),
                 icon_colour.u32(icon_opacity), icon);
    painter->AddText(font, kLabelSize,
                     ImVec2(centre_x - label_box.x / 2, r.max.y - label_box.y - 5 + nudge),
                     label_colour.u32(label_opacity), label.data(), label.data() + label.size());
    return r;
}

Response icon_button(shell::Gui& gui, std::string_view glyph, std::string_view tooltip, float size, bool enabled) {
    constexpr float kRadius = 8;
    // The tooltip tells buttons with the same glyph apart. It also means that a tooltip that
    // changes gives a new id, and a press under way is then lost.
    Response r = allocate_item(std::string("##icon") + std::string(glyph) + std::string(tooltip), ImVec2(size, size),
                          enabled);
    if (!r.visible) return r;
    const float t = hover_amount(gui, hover_id(r), r.hovered && enabled);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (t > 0) painter->AddRectFilled(r.min, r.max, SURFACE_HOVER.u32(t), kRadius);
    const ImU32 colour = enabled ? mix(TEXT_MUTED, TEXT, t).u32() : TEXT_FAINT.u32(0.6f);
    // The glyph scales with the button: at the 28 points of window_title_row it is 16.24.
    const float glyph_size = 0.58f * size;
    text_centred(painter, gui.fonts().font(kIcons, glyph_size), glyph_size,
                 ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2), colour, glyph);
    // The text is passed with its length, as it may not be terminated, and never as the format, so
    // a percent sign in it is harmless. `hovered` is false while disabled, so no tooltip shows
    // then.
    if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", int(tooltip.size()), tooltip.data());
    return r;
}

Response toggle_switch(shell::Gui& gui, bool& value, std::string_view label) {
    constexpr float kHeight = 28, kLabelSize = 13.5f, kTrackWidth = 36, kTrackHeight = 20, kKnob = 8;
    // The item takes the rest of the line, so a click on the label or the gap flips the switch as
    // well as one on the track.
    const float width = std::max(ImGui::GetContentRegionAvail().x, kTrackWidth);
    Response r = allocate_item(std::string(label) + "##switch", ImVec2(width, kHeight), true);
    if (r.clicked) {
        // Flipped before the animation below reads it, so the knob sets off in the frame of the
        // click.
        value = !value;
        r.changed = true;
    }
    if (!r.visible) return r;
    const float u = gui.animate_bool(shell::Id::from_raw(r.id).with("switch"), value, kSwitchSeconds);

    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float middle = (r.min.y + r.max.y) / 2;
    ImFont* font = gui.fonts().font(shell::Fonts::kProportional, kLabelSize);
    const float label_height = text_size(font, kLabelSize, label).y;
    painter->AddText(font, kLabelSize, ImVec2(r.min.x, middle - label_height / 2), TEXT.u32(), label.data(),
                     label.data() + label.size());

    const ImVec2 track_min(r.max.x - kTrackWidth, middle - kTrackHeight / 2);
    const ImVec2 track_max(r.max.x, middle + kTrackHeight / 2);
    // The track changes its fill at once at the halfway point, while the knob slides all the way.
    if (u > 0.5f)
        paint_gradient_rect(gui, painter, track_min, track_max, 10, IM_COL32_WHITE);
    else
        painter->AddRectFilled(track_min, track_max, SURFACE_HOVER.u32(), 10);
    // In the 36-wide track the knob's centre goes from 10 to 26, passing 18 at u = 0.5; with its
    // radius of 8 that leaves 2 points at either end.
    const float knob_x = (1 - u) * (track_min.x + 10) + u * (track_max.x - 10);
    painter->AddCircleFilled(ImVec2(knob_x, middle), kKnob, IM_COL32_WHITE, 24);
    return r;
}

namespace {

// `format` must suit T, since nothing checks it here. Text past 63 bytes is cut off, still
// terminated.
template <typename T>
std::string formatted(const char* format, T value) {
    char text[64];
    ImFormatString(text, sizeof text, format, value);
    return text;
}

template <typename T>
bool slider_beside(ImGuiDataType type, const char* id, T& value, T low, T high, const char* format, float width,
                   float value_width, ImGuiSliderFlags flags) {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Measured from both limits rather than the current value, so the rail keeps its length while
    // the slider moves.
    const float column = std::max({value_width, ImGui::CalcTextSize(formatted(format, low).c_str()).x,
                                   ImGui::CalcTextSize(formatted(format, high).c_str()).x});
    // Zero or less counts back from the right edge: with 300 available, -20 gives 280, and a gap
    // of 8 and a column of 40 leave 232 for the rail.
    const float whole = width > 0 ? width : ImGui::GetContentRegionAvail().x + width;
    // Kept at 1 or more because ImGui gives zero and negative item widths a meaning of their own.
    ImGui::SetNextItemWidth(std::max(whole - gap - column, 1.0f));
    // The rail shows no text of its own; its value is rounded by its caller.
    const bool moved = ImGui::SliderScalar(id, type, &value, &low, &high, "", flags | ImGuiSliderFlags_NoRoundToFormat);
    ImGui::SameLine(0, gap);
    ImGui::AlignTextToFramePadding();
    // Formatted after the slider ran, so the text shows this frame's value.
    ImGui::TextUnformatted(formatted(format, value).c_str());
    return moved;
}

}  // namespace

bool slider_int(const char* id, int& value, int low, int high, const char* format, float width, float value_width,
                ImGuiSliderFlags flags) {
    return slider_beside(ImGuiDataType_S32, id, value, low, high, format, width, value_width, flags);
}

bool slider_float(const char* id, float& value, float low, float high, const char* format, float width,
                  float value_width, ImGuiSliderFlags flags) {
    return slider_beside(ImGuiDataType_Float, id, value, low, high, format, width, value_width, flags);
}

// The reverse of slider_beside: the whole width that leaves `rail` for the rail, as long as
// neither limit's text is wider than `value_width`. With a spacing of 8, 160 and 40 give 208.
float slider_width(float rail, float value_width) { return rail + ImGui::GetStyle().ItemSpacing.x + value_width; }

std::string to_upper(std::string_view text) {
    // Made on the first call and kept, so capitals beyond ASCII do not depend on the process's
    // locale. If it cannot be made, letters stay as they are and only the sharp s still changes.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::string out;
    while (!text.empty()) {
        const CodePoint cp = decode_utf8_front(text);
        const std::string_view bytes = text.substr(0, cp.length);
        // The loop ends only because each step removes something: `length` must be at least 1, for
        // invalid bytes too.
        text.remove_prefix(cp.length);
        if (!cp.valid) {  // not UTF-8: keep the bytes
            out += bytes;
            continue;
        }
        char32_t c = cp.value;
        if (c == U'\u00DF') {  // sharp s has no single capital
            out += "SS";
            continue;
        }
        if (utf8) c = char32_t(towupper_l(wint_t(c), utf8));
        append_utf8(out, c);
    }
    return out;
}

void section_label(shell::Gui& gui, std::string_view text) {
    constexpr float kSize = 10.5f, kLetterSpacing = 1.2f;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 6);
    ImFont* font = gui.fonts().font(kMedium, kSize);
    // `letters` holds views into this string, so it must outlive them and stay unchanged.
    const std::string upper = to_upper(text);
    // Letters one by one, with the extra space between them.
    std::vector<std::pair<std::string_view, float>> letters;
    float width = 0;
    for (std::size_t i = 0; i < upper.size();) {
        const std::size_t n = decode_utf8_front(std::string_view(upper).substr(i)).length;
        const std::string_view letter(upper.data() + i, n);
        const float advance = text_size(font, kSize, letter).x;
        letters.emplace_back(letter, width);
        // Three letters 6 wide start at 0, 7.2 and 14.4; without the space after the last one the
        // width is 20.4.
        width += advance + kLetterSpacing;
        i += n;
    }
    // Without the check an empty text would get a negative width.
    if (!letters.empty()) width -= kLetterSpacing;
    // Taken before reserve_room moves the cursor.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = text_size(font, kSize, "A").y;
    const bool visible = reserve_room(ImVec2(width, height));
    // Done before the visibility test, so the label takes the same height whether or not it is
    // clipped.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    if (!visible) return;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    for (const auto& [letter, x] : letters)
        painter->AddText(font, kSize, ImVec2(origin.x + x, origin.y), TEXT_FAINT.u32(), letter.data(),
                         letter.data() + letter.size());
}

void paint_logo(shell::Gui& gui, float size) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    if (!reserve_room(ImVec2(size, size))) return;
    const auto* logo = gui.store().get<shell::TextureHandle>(shell::Id(kLogoTexture));
    // The room is already taken, so without the texture a blank square remains and the layout
    // holds.
    if (!logo || !logo->valid()) return;
    ImGui::GetWindowDrawList()->AddImage(logo->id(), origin, ImVec2(origin.x + size, origin.y + size),
                                         ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
}

}  // namespace kivo::theme
