// Keeping work from being lost, and ending the program.

#include "app/app.hpp"
#include "core/log.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

Result<void> App::autosave_open_item() {
    // The player and an empty item have nothing to keep.
    if (editor::Editor* e = open_editor(); e && (e->dirty || e->save_job)) {
        if (auto saved = e->save(); !saved) {
            log::target("kivo::app")->warn("autosave failed: {}", saved.error().text());
            return saved;
        }
    }
    if (auto* guide = std::get_if<open::GuideEditor>(&open_item); guide && guide->editor) {
        if (auto saved = guide->editor->save_now(); !saved) {
            log::target("kivo::app")->warn("saving the guide failed: {}", saved.error().full());
            return saved;
        }
    }
    return {};
}

void App::finish_before_exit() {
    (void)autosave_open_item();
    open_item = open::Nothing{};
}

void App::quit(shell::Gui& gui) {
    finish_before_exit();
    gui.send_viewport_command(shell::kMainViewport, shell::command::Close{});
    services.end_process(0);
}

void App::refresh_library() { last_library_scan = kivo::clock().now(); }

void App::set_status(std::string text) { toast = Toast{std::move(text), kivo::clock().now()}; }

}  // namespace kivo::app
