// This folder holds the About window: its texts, and its drawing that hands back what was clicked.

#include "about_window.hpp"

#include <fmt/format.h>

#include "core/version.hpp"
#include "main_window/look.hpp"
#include "shell/gui.hpp"
#include "small_window/small_window.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr float kWindowWidth = 400;

// ImGui adds its item spacing after the Dummy, so that spacing is taken off first: with a spacing
// of 4, gap(6) makes a Dummy of 2 and the cursor moves on by 6. A height below the spacing still
// moves by the whole spacing.
void gap(float height) { ImGui::Dummy(ImVec2(0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y))); }

// `text` centred on the window's width, wrapped when wider.
void centred(std::string_view text, theme::Rgb colour) {
    const float width = ImGui::GetContentRegionAvail().x;
    const float text_width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    // Text as wide as the line or wider goes to the wrapping path, so the shift below is always
    // positive: 200 wide in 360 moves right by 80.
    if (text_width >= width) {
        wrapped_text(text, colour);
        return;
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - text_width) / 2);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// The link: underlined accent text that follows the pointer.
bool link(std::string_view text, std::optional<ImVec2>& centre) {
    // `text` must not be empty, as ImGui asserts that an invisible button has a size. The link
    // does not wrap: one wider than the line starts at the left edge and runs on.
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - size.x) / 2));
    // Taken before the button, which moves the cursor on; the text and its underline are painted
    // back at this spot.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button only takes the space and the clicks. The text is painted after it because its
    // colour depends on the hover state.
    const bool clicked = ImGui::InvisibleButton("##download-link", size);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImU32 colour = theme::ACCENT.u32(hovered ? 1.0f : 0.9f);
    painter->AddText(at, colour, text.data(), text.data() + text.size());
    painter->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
    centre = ImVec2(at.x + size.x / 2, at.y + size.y / 2);
    return clicked;
}

void credit_row(const Credit& credit) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT.vec4());
    ImGui::TextUnformatted(credit.item.data(), credit.item.data() + credit.item.size());
    ImGui::PopStyleColor();
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float width = ImGui::CalcTextSize(credit.credit.data(), credit.credit.data() + credit.credit.size()).x;
    // SameLine counts from the window's left edge, so the item's screen position is made relative
    // to the window. With the right edge at 384, a credit 150 wide starts at 234, but never closer
    // than 12 to the item's end.
    ImGui::SameLine(std::max(ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 12, right - width));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT_MUTED.vec4());
    // Zero wraps at the content's right edge, for a credit that the minimum distance pushed too
    // far right to fit.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(credit.credit.data(), credit.credit.data() + credit.credit.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace

std::string version_line() { return fmt::format("Version {}", kVersion); }

std::string newer_version_link(std::string_view version) {
    return fmt::format("{} {} is available — download", "Kivo", version);
}

void about_window_body(shell::Gui& gui, std::optional<std::string_view> newer_version, AboutFrame& frame) {
    gap(6);
    const float logo = 72;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - logo) / 2);
    theme::paint_logo(gui, logo);
    gap(6);
    // Measured at the same font and size as it is drawn below; change both together or the name is
    // off centre.
    ImFont* bold = gui.fonts().font(theme::kBold, 26);
    const ImVec2 name = theme::text_size(bold, 26, "Kivo");
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - name.x) / 2);
    main_window::label(bold, 26, theme::TEXT, "Kivo");
    centred(version_line(), theme::TEXT_MUTED);
    // Without a newer version `link` isn't called, so `link_centre` keeps what the caller passed.
    // `open_download` is only ever set, so each frame needs a fresh AboutFrame.
    if (newer_version && link(newer_version_link(*newer_version), frame.link_centre)) frame.open_download = true;
    gap(8);
    centred(kTagline, theme::TEXT);
    centred(kFeatureLine, theme::TEXT_MUTED);
    gap(12);
    theme::section_label(gui, "Built with");
    for (std::string_view line : kBuiltWith) wrapped_text(line, theme::TEXT_MUTED);
    wrapped_text(kCodecNote, theme::TEXT_FAINT);
    gap(8);
    theme::section_label(gui, "Credits");
    for (const Credit& credit : kCredits) credit_row(credit);
}

AboutFrame about_window(shell::Gui& gui, std::optional<std::string_view> newer_version) {
    AboutFrame frame;
    // The body fills `frame` by reference, and `close` is the opposite of what small_window
    // returns.
    frame.close = !small_window(gui, "About Kivo##about", kAboutTitle, kWindowWidth,
                                [&] { about_window_body(gui, newer_version, frame); });
    return frame;
}

}  // namespace kivo::app
