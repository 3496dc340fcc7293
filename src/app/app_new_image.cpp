// The New Image window and the New menu: choosing the size and background of
// a blank picture, then making it.

#include <imgui.h>

#include "app/app.hpp"
#include "editor/ui/image_size_dialog.hpp"
#include "shell/gui.hpp"
#include "theme/palette.hpp"
#include "theme/popups.hpp"

namespace kivo::app {

namespace {

const shell::ViewportId kNewImageWindow("kivo-new-image-window");
const ImVec2 kNewImageWindowSize(300, 560);

}  // namespace

editor::NewImageSettings App::new_image_settings() const {
    editor::NewImageSettings s;
    s.width = new_image_size.width;
    s.height = new_image_size.height;
    if (new_image_keep_ratio) s.ratio = std::pair(new_image_ratio_base.width, new_image_ratio_base.height);
    s.background = editor::CanvasBackground(std::min<std::uint8_t>(new_image_background, 2));
    return s;
}

void App::store_new_image_settings(const editor::NewImageSettings& s) {
    new_image_size = {s.width, s.height};
    new_image_keep_ratio = s.ratio.has_value();
    if (s.ratio) new_image_ratio_base = {s.ratio->first, s.ratio->second};
    new_image_background = std::uint8_t(s.background);
}

void App::new_image_window(shell::Gui& gui) {
    if (!new_image_dialog_open) return;
    shell::ViewportOptions options;
    options.title = "New image";
    options.inner_size = kNewImageWindowSize;
    options.resizable = false;
    editor::NewImageSettings settings = new_image_settings();
    bool create = false;
    gui.show_viewport(kNewImageWindow, options, [&](shell::Gui& window) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::BG.vec4());
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 18));
        ImGui::Begin("##new-image", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        editor::new_image_window_body(window, settings, create);
        ImGui::End();
    });
    store_new_image_settings(settings);
    const auto info = gui.viewport_info(kNewImageWindow);
    if (info && info->close_requested) new_image_dialog_open = false;
    if (!create) return;
    new_image_dialog_open = false;
    new_blank_canvas();
}

void App::new_image_menu(shell::Gui& gui, bool button_clicked) {
    if (button_clicked) {
        // A picture on the clipboard offers its own size.
        if (auto picture = services.clipboard_image ? services.clipboard_image() : std::nullopt) {
            new_image_size = offered_new_image_size(picture->width, picture->height);
            if (new_image_keep_ratio) new_image_ratio_base = new_image_size;
        }
    }
    bool create = false;
    const ImVec2 under_button(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4);
    theme::toggled_popup(gui, "new-image-menu", button_clicked, under_button, [&] {
        editor::NewImageSettings settings = new_image_settings();
        editor::new_image_menu_body(gui, settings, create);
        store_new_image_settings(settings);
    });
    if (create) new_blank_canvas();
}

}  // namespace kivo::app
