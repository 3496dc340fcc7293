// Guides handed to the program: editable guide files from the Open Guide
// dialog, the command line, a second launch or a drop become new guides,
// one at a time on the guide opening's worker. Other dropped files are left
// to the main window.

#include <fmt/format.h>

#include "app/app.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "open_requests/open_requests.hpp"
#include "platform/file_dialogs.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

void App::open_guide_file(const std::filesystem::path& path) {
    if (guide_opening) {
        guide_files_waiting.push_back(path);
        return;
    }
    const guide::PictureLimit limit{textures_ ? textures_->max_side() : guide::PictureLimit{}.max_side};
    guide_opening =
        std::make_unique<guide::editor::GuideFileOpening>(path, settings.save_dir, limit, context_.waker());
    set_status(fmt::format("Opening {}\u2026", utf8_lossy(path.filename().native())));
}

void App::take_guide_opening() {
    while (guide_opening) {
        auto news = guide_opening->take();
        if (!news) return;
        set_notice(std::move(news->notice));
        if (!news->finished) return;
        guide_opening.reset();
        if (news->editor) open_saved_guide(std::move(news->editor));
        else log::target("kivo::app")->warn("{}", toast->text);
        if (!guide_files_waiting.empty()) {
            auto next = std::move(guide_files_waiting.front());
            guide_files_waiting.pop_front();
            open_guide_file(next);
        }
    }
}

void App::open_saved_guide(std::unique_ptr<guide::editor::GuideEditor> guide) {
    // The new guide is in the library now: a tab that hides guides would hide it.
    library_state.tab = library::LibraryTab::All;
    refresh_library();
    // An open item that cannot be saved stays open rather than lose its
    // edits; the guide waits in the library.
    if (auto saved = autosave_open_item(); !saved) {
        set_error(fmt::format("{} (Could not save the open item: {})", toast->text, saved.error().full()));
        return;
    }
    open_item = open::GuideEditor{std::move(guide)};
}

void App::take_guide_export() {
    if (!guide_export) return;
    auto news = guide_export->take();
    if (!news) return;
    set_notice(std::move(news->notice));
    if (news->finished) guide_export.reset();
}

bool App::cancel_guide_export() {
    if (!guide_export) return false;
    guide_export->cancel();
    return true;
}

bool App::cancel_guide_opening() {
    if (!guide_opening) return false;
    guide_files_waiting.clear();
    guide_opening->cancel();
    return true;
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
