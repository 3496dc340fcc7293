/*
 * Both labels print text flush with the right edge of the current window, by handing right_aligned
 * a screen coordinate and a callback that draws the text.
 */
#include "main_window/status_labels.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "library/text.hpp"
#include "main_window/look.hpp"

namespace kivo::main_window {

void ui_picture_info_label(shell::Gui& gui, const std::filesystem::path& path, int width, int height) {
    // GetWindowContentRegionMax is relative to the window, so the window's screen position is
    // added to get the edge right_aligned works with.
    const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Continues the row of whatever was drawn before; ui_file_name_label leaves this out and
    // starts at the cursor as it finds it.
    ImGui::SameLine();
    right_aligned(gui, shell::Id("picture-info-label"), right_edge, [&] {
        ImGui::TextColored(theme::TEXT_MUTED.vec4(), "%s", library::file_name_text(path).c_str());
        ImGui::SameLine();
        ImGui::TextColored(theme::TEXT_FAINT.vec4(), "%s", fmt::format("{} \u00D7 {}", width, height).c_str());
    });
}

void ui_file_name_label(shell::Gui& gui, const std::filesystem::path& path) {
    const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    right_aligned(gui, shell::Id("file-name-label"), right_edge,
                  [&] { ImGui::TextColored(theme::TEXT_MUTED.vec4(), "%s", library::file_name_text(path).c_str()); });
}

}  // namespace kivo::main_window
