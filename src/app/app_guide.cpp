// Guides handed to the program: editable guide files from the Open Guide
// dialog, the command line, a second launch or a drop become new guides.
// Other dropped files are left to the main window.

#include <fmt/format.h>

#include "app/app.hpp"
#include "core/log.hpp"
#include "guide/editable_copy.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "library/naming.hpp"
#include "open_requests/open_requests.hpp"
#include "platform/file_dialogs.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

void App::open_guide_file(const std::filesystem::path& path) {
    auto opened = guide::editor::open_guide_file(path, settings.save_dir, context_.waker());
    if (opened.editor) {
        // The new guide is in the library now: a tab that hides guides would hide it.
        library_state.tab = library::LibraryTab::All;
        // The guide is saved in the library already; an open item that cannot
        // be saved stays open rather than lose its edits.
        if (auto saved = autosave_open_item(); !saved) {
            // Not opened, the new guide is written here.
            if (auto written = opened.editor->save_now(); !written) {
                library::release_reservation(opened.editor->page_path);
                set_error(fmt::format("Could not save the guide: {}", written.error().full()));
                return;
            }
            set_error(fmt::format("{} (Could not save the open item: {})", opened.notice, saved.error().full()));
            refresh_library();
            return;
        }
        open_item = open::GuideEditor{std::move(opened.editor)};
        refresh_library();
    } else {
        log::target("kivo::app")->warn("{}", opened.notice);
    }
    set_worded_notice(std::move(opened.notice));
}

void App::ask_for_guide_file() {
    platform::choose_file_to_open(file_dialog("Open Guide", {"Kivo guides", {"*.kivoguide"}}),
                                  [chosen = chosen_guide_files_tx_, waker = context_.waker()](auto path) {
                                      if (!path) return;  // cancelled
                                      chosen.send(std::move(*path));
                                      waker.wake();
                                  });
}

void App::take_chosen_guide_files() {
    while (auto path = chosen_guide_files.try_recv()) open_guide_file(*path);
}

void App::take_open_requests(shell::Gui& gui) {
    if (!std::holds_alternative<mode::Idle>(mode)) return;
    auto paths = open_requests::take_all();
    if (paths.empty()) return;
    restore_main_window(gui, true);
    for (const auto& path : paths) {
        if (guide::is_guide_file(path)) open_guide_file(path);
        else open_picture_file(path);
    }
}

}  // namespace kivo::app
