// This folder holds the frame of the small windows over the main window (About, "Set up Kivo").

#include "small_window.hpp"

#include <algorithm>

#include <imgui.h>

#include "main_window/main_frame.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr const char* kCloseIcon = "\xee\x97\x8d";  // U+E5CD
constexpr float kTitleSize = 17;
constexpr float kTitleRow = 28;  // the close button's height
constexpr float kGap = 8;

}  // namespace

// The bar's height and the margin come off twice because a centred window leaves the same gap
// below as above. A very low or zero main height still gives 120 points.
float centred_window_room(float main_height) {
    return std::max(main_height - 2 * (main_window::kTopBarPanelHeight + kWindowMargin), 120.0f);
}

void place_centred_window(float width) {
    const ImGuiViewport* main = ImGui::GetMainViewport();
    // The pivot of one half puts the window's own middle on the centre. Always repeats this each
    // frame, so the window stays centred as its height follows the content.
    ImGui::SetNextWindowPos(main->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The width stays; the height follows what the window holds, up to the room.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, centred_window_room(main->Size.y)));
}

bool small_window(shell::Gui& gui, const char* id, std::string_view title, float width,
                  const std::function<void()>& content) {
    place_centred_window(width);
    bool open = true;
    if (ImGui::Begin(id, nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        // Skipped when Begin reports nothing to draw; `open` then stays true, so a hidden window
        // is not taken for a closed one.
        open = window_title_row(gui, title);
        content();
    }
    // ImGui wants End after each Begin, even one that returned false.
    ImGui::End();
    return open;
}

bool window_title_row(shell::Gui& gui, std::string_view title) {
    const float top = ImGui::GetCursorPosY();
    ImFont* bold = gui.fonts().font(theme::kBold, kTitleSize);
    // Centres the title in the row: text 20 points high starts 4 below `top`.
    ImGui::SetCursorPosY(top + (kTitleRow - theme::text_size(bold, kTitleSize, title).y) / 2);
    ImGui::PushFont(bold);
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopFont();
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kTitleRow);
    // SameLine went back to the title's lowered line, so the button is set to the row's top again.
    ImGui::SetCursorPosY(top);
    const bool closed = theme::icon_button(gui, kCloseIcon, "Close", kTitleRow, true).clicked;
    ImGui::SetCursorPosY(top + kTitleRow + kGap);
    return !closed;
}

void wrapped_text(std::string_view text, theme::Rgb colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace kivo::app
