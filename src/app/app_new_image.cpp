// The New Image window (a modal over the dimmed main window) and the New
// menu: choosing the size and background of a blank picture, then making it.

#include <imgui.h>

#include "app/app.hpp"
#include "editor/ui/image_size_dialog.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"
#include "theme/palette.hpp"
#include "theme/popups.hpp"

namespace kivo::app {

namespace {

constexpr const char* kNewImageModal = "New image##modal";

// Escape, or a press of the primary button outside the window: the user
// turned away from it.
bool modal_dismissed() {
    if (shell::key_pressed(shell::Key::Escape)) return true;
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    const ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return !ImGui::IsMouseHoveringRect(min, ImVec2(min.x + size.x, min.y + size.y), false);
}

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

void App::read_clipboard_size() {
    if (clipboard_size_read && !clipboard_size_read->done()) return;  // it tells soon enough
    if (!services.clipboard_picture_size) return;
    clipboard_size_read = std::make_unique<ClipboardSizeRead>(services.clipboard_picture_size, context_.waker());
}

void App::take_clipboard_size() {
    if (!clipboard_size_read) return;
    const auto size = clipboard_size_read->take();
    if (!size) return;
    new_image_size = offered_new_image_size(size->width, size->height);
    if (new_image_keep_ratio) new_image_ratio_base = new_image_size;
}

void App::new_image_window(shell::Gui& gui) {
    // A picture on the clipboard offers its own size, once read.
    take_clipboard_size();
    if (!new_image_dialog_open) return;
    editor::NewImageSettings settings = new_image_settings();
    bool create = false, dismissed = false;
    if (!ImGui::IsPopupOpen(kNewImageModal)) ImGui::OpenPopup(kNewImageModal);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(kNewImageModal, nullptr, kFlags)) {
        theme::paint_window_shadow(theme::kWindowShadow);
        editor::new_image_window_body(gui, settings, create);
        dismissed = !create && modal_dismissed();
        if (create || dismissed) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    store_new_image_settings(settings);
    if (!create && !dismissed) return;
    new_image_dialog_open = false;
    if (create) new_blank_canvas();
}

void App::new_image_menu(shell::Gui& gui, const theme::Response& button) {
    // The menu opens at once; the clipboard's picture offers its size when read.
    if (button.clicked) read_clipboard_size();
    bool create = false;
    const ImVec2 under_button(button.min.x, button.max.y + 4);
    theme::toggled_popup(gui, "new-image-menu", button, under_button, [&] {
        editor::NewImageSettings settings = new_image_settings();
        editor::new_image_menu_body(gui, settings, create);
        store_new_image_settings(settings);
    });
    if (create) new_blank_canvas();
}

}  // namespace kivo::app
