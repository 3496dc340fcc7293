// The UI pass: the first frame's size, then what the capture mode and the
// window's state call for, then the notice.

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "app/app.hpp"
#include "recording_ui/recording_frame_ui.hpp"
#include "app/settings_pass.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

// Takes every key press and repeat of this frame out of its input, and the
// characters typed with them: no code after this in the frame sees them.
void take_key_presses() {
    ImGuiIO& io = ImGui::GetIO();
    for (float& duration : io.KeysDownDuration)
        if (duration >= 0.0f) duration = FLT_MIN;
    io.InputQueueCharacters.resize(0);
}

}  // namespace

void App::ui(shell::Gui& gui) {
    if (!first_frame_sized) size_first_frame(gui);

    // While a region is chosen the overlays draw here, and nothing else.
    if (std::holds_alternative<mode::Selecting>(mode)) {
        ui_selecting(gui);
        return;
    }
    if (std::holds_alternative<mode::Recording>(mode)) {
        ui_recording(gui);
        return;
    }
    if (std::holds_alternative<mode::GuideRecording>(mode)) {
        ui_guide_recording(gui);
        return;
    }
    // The frame goes with its recording, however that ended.
    hide_recording_frame();
    // A hidden window draws nothing; the notice's time runs on all the same.
    take_ocr_result();
    if (window_state != WindowState::Normal) return;

    permission_steps(gui);
    // A shortcut row that records owns the keyboard: the window's own keys
    // (Ctrl+W, Ctrl+V …) must neither act nor be kept from the recording.
    if (recording_shortcut && settings_window.open) {
        // Saved as every change the Settings window makes is.
        const std::string before = settings_text(settings);
        capture_shortcut_keys();
        if (settings_text(settings) != before) services.save_settings(settings);
        take_key_presses();
    }
    ui_main_window(gui);
    editor_upkeep(gui);
    new_image_window(gui);
    show_settings_window(*this, gui);
    permissions_window(gui);
    about_window(gui);
    // The first-run window, the main window's keys, paste and drop, the New
    // Image, Settings and About windows and the recognised text draw here.
    ocr_window(gui);
    draw_notice(gui);
}

void App::size_first_frame(shell::Gui& gui) {
    first_frame_sized = true;
    auto info = gui.viewport_info();
    if (!info || !info->monitor_size) return;
    const FirstFrameSize size = first_frame_size({info->monitor_size->x, info->monitor_size->y});
    gui.send_viewport_command(shell::kMainViewport, shell::command::MinInnerSize{ImVec2(size.minimum.x, size.minimum.y)});
    gui.send_viewport_command(shell::kMainViewport, shell::command::InnerSize{ImVec2(size.inner.x, size.inner.y)});
    min_window_size = size.minimum;
}

void App::draw_notice(shell::Gui& gui) {
    if (!toast) return;
    float age = toast_age(*toast, kivo::clock().now());
    if (toast->held) age = std::min(age, kToastLife - kToastFadeOut);
    if (toast_expired(age)) {
        toast.reset();
        return;
    }
    ui_toast(gui, *toast, age, item_bottom_reach);
}

}  // namespace kivo::app
