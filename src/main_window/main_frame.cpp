#include "main_window/main_frame.hpp"

#include "main_window/look.hpp"
#include "shell/gui.hpp"

namespace kivo::main_window {

namespace {

struct Margins {
    float left, right, top, bottom;
};

// One panel: a child window over `rect` with its fill and inner margins.
template <typename Content>
void panel(const char* name, const Rect& rect, theme::Rgb fill, Margins margins, Content content) {
    ImGui::SetCursorScreenPos(rect.min);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
    ImGui::BeginChild(name, ImVec2(rect.width(), rect.height()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    const Rect inner{ImVec2(rect.min.x + margins.left, rect.min.y + margins.top),
                     ImVec2(rect.max.x - margins.right, rect.max.y - margins.bottom)};
    if (inner.width() > 0 && inner.height() > 0) {
        ImGui::SetCursorScreenPos(inner.min);
        ImGui::BeginChild("##inner", ImVec2(inner.width(), inner.height()), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoScrollWithMouse);
        content(inner);
        ImGui::EndChild();
    }
    ImGui::EndChild();
}

}  // namespace

FrameLayout frame_layout(ImVec2 size) {
    FrameLayout layout;
    layout.top_bar = {ImVec2(0, 0), ImVec2(size.x, kTopBarPanelHeight)};
    const float library_top = std::max(kTopBarPanelHeight, size.y - kLibraryStripHeight);
    layout.library = {ImVec2(0, library_top), ImVec2(size.x, library_top + kLibraryStripHeight)};
    layout.central = {ImVec2(0, kTopBarPanelHeight), ImVec2(size.x, library_top)};
    return layout;
}

MainWindowActions ui_main_frame(shell::Gui& gui, const config::Settings& settings, LibraryState& library,
                                const std::optional<std::filesystem::path>& open_path,
                                const OpenItemPanels& open_item) {
    MainWindowActions actions;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kContentFill.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin("##kivo-main-window", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    FrameLayout layout = frame_layout(viewport->Size);
    for (Rect* r : {&layout.top_bar, &layout.library, &layout.central}) {
        r->min = ImVec2(r->min.x + viewport->Pos.x, r->min.y + viewport->Pos.y);
        r->max = ImVec2(r->max.x + viewport->Pos.x, r->max.y + viewport->Pos.y);
    }
    panel("##top-bar", layout.top_bar, kPanelFill, {16, 14, 8, 8}, [&](const Rect& inner) {
        actions.top_bar = ui_top_bar(gui, settings, inner.width(), open_item.top_bar_menus);
    });
    panel("##library", layout.library, kPanelFill, {16, 16, 10, 12}, [&](const Rect&) {
        actions.library = ui_library_panel(gui, library, open_path);
    });
    if (open_item.central) {
        open_item.central(layout.central);
    } else {
        panel("##home", layout.central, kContentFill, {0, 0, 0, 0}, [&](const Rect& inner) {
            actions.home = ui_home_panel(gui, settings.shortcuts, inner.min, inner.max);
        });
    }
    ImGui::End();
    return actions;
}

}  // namespace kivo::main_window
