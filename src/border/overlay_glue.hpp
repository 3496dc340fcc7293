#pragma once
// Running a capture overlay's frame inside a viewport: the overlay draws into
// a borderless scope that covers the whole viewport and returns its outcome,
// which the caller reads after the viewport has been drawn.

#include <imgui.h>

#include <functional>
#include <utility>

#include "shell/gui.hpp"

namespace kivo::border {

// Runs `overlay_ui(gui)` inside a borderless, unmovable scope covering the
// current viewport and returns what it returns.
template <typename OverlayUi>
auto run_in_overlay_scope(shell::Gui& gui, OverlayUi&& overlay_ui) -> decltype(overlay_ui(gui)) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin("##capture-overlay", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(3);
    auto outcome = overlay_ui(gui);
    ImGui::End();
    return outcome;
}

// The content of an extra overlay viewport: runs the overlay's frame in its
// scope and copies the outcome into `slot`, which must outlive the call.
template <typename Outcome>
std::function<void(shell::Gui&)> overlay_viewport_ui(Outcome& slot, std::function<Outcome(shell::Gui&)> overlay_ui) {
    return [&slot, overlay_ui = std::move(overlay_ui)](shell::Gui& gui) {
        slot = run_in_overlay_scope(gui, overlay_ui);
    };
}

}  // namespace kivo::border
