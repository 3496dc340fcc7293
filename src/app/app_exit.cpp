// Keeping work from being lost, and ending the program.

#include "app/app.hpp"
#include "core/log.hpp"
#include "editor/save_worker.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

// As long as a save on this thread could take.
constexpr auto kNoLimit = std::chrono::hours(24);

}  // namespace

Result<void> App::autosave_open_item() {
    // The player and an empty item have nothing to keep.
    editor::Editor* e = open_editor();
    // A resize or turn the user asked for lands first, and is saved with the rest.
    if (e && e->picture_job) {
        if (auto landed = editor::finish_picture_job(*e)) set_notice(std::move(*landed));
    }
    // A save running with nothing newer to write is waited for, not done twice
    // (a capture taken while the last one's first save still runs).
    if (e && e->save_job && !e->dirty) (void)editor::wait_for_running_save(*e, std::chrono::steady_clock::now() + kNoLimit);
    if (e && (e->dirty || e->save_job)) {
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

void App::close_open_item(shell::Gui& gui) {
    // Close stops a guide file being opened first; what is open stays.
    if (cancel_guide_opening()) return;
    if (cancel_guide_export()) return;
    if (!is_open(open_item)) {
        hide_main_window(gui);
        keep_hidden = true;
        return;
    }
    // An item that could not be saved stays open, its failure shown.
    if (auto saved = autosave_open_item(); saved) open_item = open::Nothing{};
    else set_error("Could not save: " + saved.error().full());
}

namespace {

constexpr auto kRecordingWait = std::chrono::seconds(30);
constexpr auto kJobsWait = std::chrono::seconds(5);

RecordingSession* running_recording(AppMode& mode) {
    if (auto* m = std::get_if<mode::Recording>(&mode)) return &m->session;
    if (auto* m = std::get_if<mode::SavingVideo>(&mode)) return &m->session;
    return nullptr;
}

}  // namespace

void App::finish_before_exit() {
    // A guide file being opened stops, and what it wrote goes.
    cancel_guide_opening();
    guide_opening.reset();
    guide_export.reset();  // stopped, its partial file removed
    // Pictures being pasted are added (and so saved) when they arrive in time.
    finish_picture_import_by(std::chrono::steady_clock::now() + kJobsWait);
    wait_for_unopened_saves(std::chrono::steady_clock::now() + kJobsWait);
    // A save already running gets the jobs' budget; one still running then is not raced by another.
    editor::Editor* e = open_editor();
    if (e && !editor::wait_for_running_save(*e, std::chrono::steady_clock::now() + kJobsWait))
        log::target("kivo::app")->warn("quit before the picture's save finished: its latest edits may be lost");
    else
        (void)autosave_open_item();
    // Blocking waits run on the steady clock: the program's clock may be a test's.
    if (RecordingSession* session = running_recording(mode)) {
        if (!session->finish_by(std::chrono::steady_clock::now() + kRecordingWait))
            log::target("kivo::app")->warn("quit before the recording finished saving");
    }
    save_recorded_guide_before_exit();
    open_item = open::Nothing{};
    running_exports->cancel_and_wait(std::chrono::steady_clock::now() + kJobsWait);
    // The process ends without destructors: the last settings are written first.
    services.flush_settings();
}

void App::quit(shell::Gui& gui) {
    finish_before_exit();
    gui.send_viewport_command(shell::kMainViewport, shell::command::Close{});
    services.end_process(0);
}

void App::set_notice(std::string text, NoticeKind kind) { toast = Toast{std::move(text), kivo::clock().now(), kind}; }

}  // namespace kivo::app
