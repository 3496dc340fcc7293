// The main window's insides. The frame with its top bar, home screen and
// library replaces this with the panels it composes.

#include <imgui.h>

#include "app/app.hpp"
#include "shell/gui.hpp"
#include "theme/palette.hpp"
#include "theme/style.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

void App::ui_main_window(shell::Gui& gui) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::BG.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##kivo-main-window", nullptr, kFlags);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();

    constexpr float kLogo = 96.0f;
    const ImVec2 centre(viewport->Size.x * 0.5f, viewport->Size.y * 0.42f);
    ImGui::SetCursorPos(ImVec2(centre.x - kLogo * 0.5f, centre.y - kLogo));
    theme::paint_logo(gui, kLogo);
    ImFont* heading = theme::text_font(gui, theme::TextStyle::Heading);
    constexpr const char* kTitle = "Kivo";
    const ImVec2 title = heading->CalcTextSizeA(heading->FontSize, FLT_MAX, 0, kTitle);
    ImGui::SetCursorPos(ImVec2(centre.x - title.x * 0.5f, centre.y + 16.0f));
    ImGui::PushFont(heading);
    ImGui::TextUnformatted(kTitle);
    ImGui::PopFont();
    ImGui::End();
}

}  // namespace kivo::app
