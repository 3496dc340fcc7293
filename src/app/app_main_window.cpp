// The main window's insides: the frame with its top bar, home screen and
// library strip, what their actions ask of the application, and the window's
// own keys, paste and drop.

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "core/image_codecs.hpp"
#include "editor/ui/canvas.hpp"
#include "editor/ui/menus.hpp"
#include "editor/ui/tools_panel.hpp"
#include "guide/editable_copy.hpp"
#include "library/text.hpp"
#include "main_window/drop_hint.hpp"
#include "main_window/main_frame.hpp"
#include "main_window/status_labels.hpp"
#include "platform/clipboard.hpp"
#include "shell/drop_hover.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"

namespace kivo::app {

namespace {

constexpr float kEditorToolsWidth = 256;

// The capture an action starts: its kind, and whether it takes a whole screen.
std::pair<CaptureKind, bool> capture_of(config::CaptureAction action) {
    if (action == config::CaptureAction::FullScreen) return {CaptureKind::Image, true};
    return {CaptureKind(config::info(action).command), false};
}

// A press of Ctrl with `key` this frame, taken out of the input so that no
// widget (the open editor included) sees it as well.
bool take_command_press(shell::Key key) {
    return shell::modifiers().ctrl && shell::take_key_press(key);
}

// Dropped files open while nothing or an editor is open.
template <typename OpenItem>
bool takes_drops(const OpenItem& item) {
    return std::holds_alternative<open::Nothing>(item) || std::holds_alternative<open::Editor>(item);
}

}  // namespace

void App::ui_main_window(shell::Gui& gui) {
    main_window_keys(gui);
    editor::MenuOutcome menus;
    player::PanelOutcome played;
    std::vector<guide::editor::PanelOutcome> guided;
    BannerAction banner = BannerAction::None;
    const main_window::MainWindowActions actions = main_window::ui_main_frame(
        gui, settings, library_state, open_item_path(), open_item_panels(gui, menus, played, guided),
        [&](const theme::Response& button) { new_image_menu(gui, button); }, frame_strips(gui, banner));
    guide_upkeep(gui, guided);
    apply_banner_action(gui, banner);
    apply_menu_outcome(std::move(menus));
    apply_player_outcome(std::move(played));
    for (guide::editor::PanelOutcome& outcome : guided) apply_guide_outcome(std::move(outcome));
    item_bottom_reach = actions.item_bottom_reach;

    const main_window::TopBarAction& top = actions.top_bar;
    if (top.capture) start_capture(gui, *top.capture);
    if (top.delay) {
        settings.delay_secs = *top.delay;
        services.save_settings(settings);
    }
    if (top.toggle_settings) settings_window.open = !settings_window.open;

    const main_window::HomeAction& home = actions.home;
    if (home.capture) start_capture(gui, *home.capture);
    if (home.open_image) open_file_dialog();
    if (home.paste) paste_from_clipboard_into_library();

    // What the actions change is drawn by the next frame.
    const main_window::LibraryRequests& asked = actions.library;
    if (top.capture || top.delay || top.toggle_settings || home.capture ||
        asked.item_to_open || asked.item_to_delete || asked.delete_requested || asked.copy_requested)
        gui.request_repaint();
    apply_library_requests(actions.library);
    paste_into_library();
    take_dropped_files(gui);
    if (takes_drops(open_item) && shell::files_dragged_over_main_window() > 0) main_window::ui_drop_hint(gui);
}

main_window::OpenItemPanels App::open_item_panels(shell::Gui& gui, editor::MenuOutcome& menus,
                                                  player::PanelOutcome& played,
                                                  std::vector<guide::editor::PanelOutcome>& guide_outcomes) {
    // The home screen shows while nothing is open.
    main_window::OpenItemPanels panels;
    if (!is_open(open_item)) return panels;
    panels.central = [](const main_window::Rect&) {};
    if (auto* video = std::get_if<open::Player>(&open_item); video && video->player) {
        player::Player& p = *video->player;
        panels.status = [&gui, &p] { main_window::ui_file_name_label(gui, p.path); };
        panels.central = [&gui, &p, &played](const main_window::Rect& area) {
            played = player::player_panel(gui, p, player::Box{area.min.x, area.min.y, area.max.x, area.max.y});
        };
        panels.central_controls = player::kTransportReach;
        return panels;
    }
    if (guide::editor::GuideEditor* guide = open_guide_editor()) {
        guide_panels(gui, *guide, panels, guide_outcomes);
        return panels;
    }
    editor::Editor* e = open_editor();
    if (!e) return panels;
    panels.top_bar_menus = [this, &gui, e, &menus] {
        menus = editor::show_menus(gui, *e);
    };
    panels.side_width = kEditorToolsWidth;
    panels.side = [&gui, e] { editor::show_tools_panel(gui, *e); };
    panels.status = [&gui, e] {
        editor::show_status_bar(gui, *e);
        main_window::ui_picture_info_label(gui, e->path, int(e->picture->width), int(e->picture->height));
    };
    panels.central = [&gui, e](const main_window::Rect&) {
        // The picture shows while a change is at work; drawing on it waits.
        ImGui::BeginDisabled(e->busy());
        editor::show_canvas(gui, *e);
        ImGui::EndDisabled();
    };
    return panels;
}

void App::apply_menu_outcome(editor::MenuOutcome outcome) {
    if (outcome.notice) {
        refresh_library();
        set_notice(std::move(*outcome.notice));
    }
    if (outcome.grab_text) start_ocr(std::move(*outcome.grab_text));
    if (editor::Editor* e = open_editor(); e && outcome.picture_change)
        services.start_picture_job(*e, std::move(*outcome.picture_change), context_.waker());
    if (editor::Editor* e = open_editor(); e && outcome.export_asked) ask_to_export_picture(*e, *outcome.export_asked);
    if (outcome.paste_asked) paste_pictures(ImportTarget::Editor);
}

void App::start_capture(shell::Gui& gui, config::CaptureAction action) {
    const auto [kind, full_screen] = capture_of(action);
    start_capture_after_delay(gui, kind, full_screen);
}

void App::main_window_keys(shell::Gui& gui) {
    (void)take_command_press(shell::Key::Q);  // the menu's Quit, never the window's
    // A modal owns the keyboard: nothing behind it is deleted or closed.
    if (new_image_dialog_open) return;
    if (take_command_press(shell::Key::N)) open_new_image_dialog(gui);
    if (take_command_press(shell::Key::O)) open_file_dialog();
    if (take_command_press(shell::Key::D)) {
        delete_command();
        return;  // Ctrl+W in the same frame is not acted on
    }
    if (take_command_press(shell::Key::W)) close_open_item(gui);
}

void App::paste_into_library() {
    if (is_open(open_item) || ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive()) return;
    if (take_command_press(shell::Key::V)) paste_from_clipboard_into_library();
}

void App::take_dropped_files(shell::Gui& gui) {
    if (!takes_drops(open_item)) return;
    const std::vector<std::filesystem::path> dropped = gui.dropped_files();
    if (dropped.empty()) return;
    // A guide file opens; what was dropped with it is not imported.
    for (const std::filesystem::path& path : dropped) {
        if (guide::is_guide_file(path)) {
            open_guide_file(path);
            return;
        }
    }
    const ImportTarget target = open_editor() ? ImportTarget::Editor : ImportTarget::Library;
    start_picture_import(target, dropped, "Cannot open", "Cannot open: none of the dropped files is a picture");
}

}  // namespace kivo::app
