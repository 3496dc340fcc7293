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
    guide_opening = std::make_unique<guide::editor::GuideOpening>(path, settings.save_dir, limit, context_.waker());
    set_status(fmt::format("Opening {}\u2026", utf8_lossy(path.filename().native())));
}

void App::open_library_guide(const std::filesystem::path& page) {
    if (guide_opening) {
        guide_files_waiting.push_back(page);
        return;
    }
    // What is open is saved first, so that a guide read again from its copy has its latest edits.
    if (auto saved = autosave_open_item(); !saved) {
        set_error("Couldn't save: " + saved.error().full());
        return;
    }
    guide_opening = std::make_unique<guide::editor::GuideOpening>(page, context_.waker());
}

void App::drop_library_guide_opening() {
    if (guide_opening && guide_opening->source() == guide::editor::GuideSource::LibraryPage) guide_opening.reset();
    std::erase_if(guide_files_waiting, [](const std::filesystem::path& path) { return !guide::is_guide_file(path); });
    if (!guide_opening) open_next_waiting_guide();
}

void App::open_next_waiting_guide() {
    if (guide_opening || guide_files_waiting.empty()) return;
    auto next = std::move(guide_files_waiting.front());
    guide_files_waiting.pop_front();
    if (guide::is_guide_file(next)) open_guide_file(next);
    else open_library_guide(next);
}

void App::take_guide_opening() {
    while (guide_opening) {
        auto news = guide_opening->take();
        if (!news) return;
        const bool from_library = guide_opening->source() == guide::editor::GuideSource::LibraryPage;
        if (!news->finished) {
            set_notice(std::move(news->notice));
            return;
        }
        const std::filesystem::path path = guide_opening->file();
        const bool cancelled = guide_opening->cancelled();
        guide_opening.reset();
        if (from_library && !news->editor && !cancelled) {
            // A page whose copy cannot be read is still a page: the desktop shows it.
            log::target("kivo::app")->warn("opening the guide: {}", news->notice.text);
            hand_to_desktop(DesktopAction::Open, path);
        } else {
            if (!news->editor) log::target("kivo::app")->warn("{}", news->notice.text);
            if (!news->notice.text.empty()) set_notice(std::move(news->notice));
            if (news->editor && from_library) {
                if (auto shown = show_opened_guide(std::move(news->editor)); !shown)
                    set_error("Couldn't save: " + shown.error().full());
            } else if (news->editor) {
                open_saved_guide(std::move(news->editor));
            }
        }
        open_next_waiting_guide();
    }
}

void App::open_saved_guide(std::unique_ptr<guide::editor::GuideEditor> guide) {
    // The new guide is in the library now: a tab that hides guides would hide it.
    library_state.tab = library::LibraryTab::All;
    refresh_library();
    if (auto shown = show_opened_guide(std::move(guide)); !shown)
        set_error(fmt::format("{} (Could not save the open item: {})", toast->text, shown.error().full()));
}

Result<void> App::show_opened_guide(std::unique_ptr<guide::editor::GuideEditor> guide) {
    // An open item that cannot be saved stays open rather than lose its
    // edits; the guide waits in the library.
    if (auto saved = autosave_open_item(); !saved) return saved;
    open_item = open::GuideEditor{std::move(guide)};
    return {};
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
