// The banner drawn: its controls placed from the right edge, the mark and
// the two lines in what is left, every item centred on the strip's middle.

#include <algorithm>

#include <imgui.h>

#include "core/utf8.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/spinner.hpp"
#include "theme/widgets.hpp"
#include "update_banner.hpp"

namespace kivo::app {

namespace {

constexpr float kProgressWidth = 140;
constexpr float kSpinnerSize = 16;
constexpr float kControlGap = 8;
constexpr float kTextGap = 16;
constexpr float kMarkSize = 22;
constexpr float kHeadlineSize = 14;
constexpr theme::Rgb kHeadline{236, 238, 243};
constexpr theme::Rgb kSecondary{139, 147, 167};
constexpr theme::Rgb kMark{124, 92, 255};

// draw_controls() places each control and records its rectangle from this size, so it has to match
// what draw_control() puts on screen. Change the two together.
ImVec2 control_size(shell::Gui& gui, const BannerControl& c) {
    switch (c.kind) {
        case BannerControl::Kind::Button: return ImVec2(theme::action_button_width(gui, c.glyph, c.text), kControlHeight);
        case BannerControl::Kind::Progress: return ImVec2(kProgressWidth, ImGui::GetFrameHeight());
        case BannerControl::Kind::Spinner: return ImVec2(kSpinnerSize, kSpinnerSize);
        case BannerControl::Kind::Label: return ImGui::CalcTextSize(c.text.c_str());
    }
    return {};
}

// Draws one control at the cursor; true when it was clicked.
bool draw_control(shell::Gui& gui, const BannerControl& c, ImVec2 size) {
    switch (c.kind) {
        case BannerControl::Kind::Button: {
            const theme::Response r = theme::action_button(gui, c.glyph, c.text, c.button);
            // The text goes through "%s" so that a percent sign in it is shown and not read as a
            // format.
            if (r.hovered && !c.tooltip.empty()) ImGui::SetTooltip("%s", c.tooltip.c_str());
            return r.clicked;
        }
        case BannerControl::Kind::Progress:
            // The toolkit's own fill colour is foreign to the banner; the mark's accent matches it.
            ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kMark.vec4());
            ImGui::ProgressBar(c.fill, size, c.text.c_str());
            // The pushed colour must come off again here, or later progress bars and histograms
            // would take the accent too.
            ImGui::PopStyleColor();
            return false;
        case BannerControl::Kind::Spinner: theme::spinner(gui, kSpinnerSize); return false;
        case BannerControl::Kind::Label: ImGui::TextColored(kSecondary.vec4(), "%s", c.text.c_str()); return false;
    }
    return false;
}

// The information mark and the two lines, from `left` up to `right`.
void draw_message(shell::Gui& gui, const update::Latest& latest, float left, float right, float middle) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    std::string mark;
    append_utf8(mark, U'\uE88E');
    ImFont* icons = gui.fonts().font(theme::kIcons, kMarkSize);
    const ImVec2 mark_box = theme::text_size(icons, kMarkSize, mark);
    // AddText takes the top left corner, so half the glyph's height is taken off to centre it on
    // the middle.
    painter->AddText(icons, kMarkSize, ImVec2(left, middle - mark_box.y / 2), kMark.u32(), mark.c_str());

    const std::string headline = banner_headline(latest), detail = banner_detail(latest);
    ImFont* medium = gui.fonts().font(theme::kMedium, kHeadlineSize);
    const float headline_height = theme::text_size(medium, kHeadlineSize, headline).y;
    const float detail_height = ImGui::GetTextLineHeight();
    // The two lines and the 2 pixels between them are centred as one block: heights of 14 and 16
    // make 32, so the block starts 16 above the middle.
    const float top = middle - (headline_height + 2 + detail_height) / 2;
    const float x = left + mark_box.x + 10;
    // Cuts a long title off before it runs under the controls. When they leave no room, `right`
    // may lie left of `x`; the max then makes the clip empty instead of inside out.
    painter->PushClipRect(ImVec2(x, top), ImVec2(std::max(x, right), top + headline_height + 2 + detail_height), true);
    painter->AddText(medium, kHeadlineSize, ImVec2(x, top), kHeadline.u32(), headline.c_str());
    painter->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, top + headline_height + 2), kSecondary.u32(),
                     detail.c_str());
    painter->PopClipRect();
}

}  // namespace

float controls_width(shell::Gui& gui, const std::vector<BannerControl>& controls) {
    float width = 0;
    for (const BannerControl& c : controls) width += control_size(gui, c).x;
    // There is one gap fewer than there are controls: three controls have two gaps, 16 in all. An
    // empty list is skipped because size() - 1 is unsigned and would wrap to a huge number.
    if (!controls.empty()) width += kControlGap * float(controls.size() - 1);
    return width;
}

// Walks the list from the right edge, moving `right` past each control and a gap. With `right` at
// 600, a control 100 wide starts at 500 and the next one ends at 492. The order of the list is
// therefore the order on screen, read from the right.
BannerOutcome draw_controls(shell::Gui& gui, const std::vector<BannerControl>& controls, float right, float middle) {
    BannerOutcome outcome;
    for (const BannerControl& c : controls) {
        const ImVec2 size = control_size(gui, c);
        const ImVec2 at(right - size.x, middle - size.y / 2);
        ImGui::SetCursorScreenPos(at);
        // Only a button can report a click, so the action stays None in a frame without a press.
        if (draw_control(gui, c, size)) outcome.action = c.action;
        outcome.drawn.push_back({c, at, ImVec2(at.x + size.x, at.y + size.y)});
        right = at.x - kControlGap;
    }
    return outcome;
}

BannerOutcome update_banner(shell::Gui& gui, const UpdateView& view, ImVec2 min, ImVec2 max) {
    const float middle = (min.y + max.y) / 2;
    // The controls are drawn first because the message gets only the width they leave.
    BannerOutcome outcome = draw_controls(gui, banner_controls(view), max.x, middle);
    // The last control drawn is the leftmost, so its left edge bounds the message; without
    // controls the message may run up to the strip's right end, less the text gap.
    const float left_of_controls = outcome.drawn.empty() ? max.x : outcome.drawn.back().min.x;
    draw_message(gui, view.latest, min.x, left_of_controls - kTextGap, middle);
    return outcome;
}

}  // namespace kivo::app
