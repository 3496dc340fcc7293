// The save dialogs and the folder picker, shown without waiting: the frames
// go on while they are open, and their answer is acted on in a later frame.

#include <fmt/format.h>

#include "app/app.hpp"
#include "library/naming.hpp"

namespace kivo::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompanionFolderRefused =
    "Cannot keep captures in a .kivo folder: Kivo keeps its own copies there. Choose another folder.";

// Hands a dialog's answer to the main thread and wakes it.
template <typename Answer>
std::function<void(Answer)> answer_to(const Sender<Answer>& answers, Waker waker) {
    // The send comes before the wake, so the frame that the wake brings about finds the answer
    // already in the channel.
    return [answers, waker = std::move(waker)](Answer answer) {
        answers.send(std::move(answer));
        waker.wake();
    };
}

}  // namespace

// One dialog at a time across all three kinds: each ask sets its mark before the dialog is
// requested, and take_dialog_answers clears it when the answer arrives.
bool App::desktop_dialog_open() const { return save_asked_ || folder_asked_ || delete_asked_; }

// The picture is remembered by address and path, so the answer can be matched later without
// keeping the editor alive.
void App::ask_to_export_picture(editor::Editor& picture, const editor::SaveQuestion& question) {
    ask_where_to_save({{&picture, picture.path}, question}, "Export picture", question);
}

void App::ask_to_export_guide(guide::editor::GuideEditor& guide, const guide::editor::ExportQuestion& question) {
    ask_where_to_save({{&guide, guide.page_path}, question}, "Export guide", question.question);
}

// A request made while another dialog is open, or without the service, is dropped silently. The
// question parameter refers to the caller's object, not into asked, so it is still valid after
// asked is moved from.
void App::ask_where_to_save(SaveAsked asked, std::string title, const editor::SaveQuestion& question) {
    if (desktop_dialog_open() || !services.choose_file_to_save) return;
    save_asked_ = std::move(asked);
    services.choose_file_to_save(editor::with_filter(file_dialog(std::move(title), {}), question),
                                 question.suggested_name, answer_to(save_answers_tx_, context_.waker()));
}

void App::ask_for_save_folder() {
    if (desktop_dialog_open() || !services.choose_folder) return;
    folder_asked_ = true;
    services.choose_folder(settings.save_dir, answer_to(folder_answers_tx_, context_.waker()));
}

void App::ask_before_deleting(platform::Question question, DeleteAsked asked) {
    if (desktop_dialog_open() || !services.confirm) return;
    delete_asked_ = std::move(asked);
    services.confirm(std::move(question), answer_to(delete_answers_tx_, context_.waker()));
}

// Each channel is polled once without blocking. The receive comes first in each condition, so an
// answer with no question pending is taken and dropped.
void App::take_dialog_answers() {
    if (auto accepted = delete_answers_.try_recv(); accepted && delete_asked_) {
        // The question is moved out and its mark cleared before acting, so the action itself may
        // open another dialog.
        const DeleteAsked asked = std::move(*delete_asked_);
        delete_asked_.reset();
        if (*accepted && asked.selection) delete_several(asked.items);
        else if (*accepted && !asked.items.empty()) delete_one(asked.items.front());
    }
    if (auto chosen = save_answers_.try_recv(); chosen && save_asked_) {
        const SaveAsked asked = std::move(*save_asked_);
        save_asked_.reset();
        finish_save(asked, *chosen);
    }
    // The outer optional says an answer came, the inner one whether a folder was picked. A
    // cancelled picker only clears the mark.
    if (auto chosen = folder_answers_.try_recv(); chosen && folder_asked_) {
        folder_asked_ = false;
        // Kivo's own companions listed as captures would be deleted as such.
        if (*chosen && library::inside_companion_folder(**chosen)) {
            set_error(kCompanionFolderRefused);
            return;
        }
        // A folder chosen, even the same one, is listed afresh: the user
        // asked to see what is in it now.
        if (*chosen && **chosen != settings.save_dir) {
            // Moving the path out leaves the inner optional engaged, so the refresh below still
            // runs.
            settings.save_dir = std::move(**chosen);
            services.save_settings(settings);
        }
        if (*chosen) refresh_library();
    }
}

// Address and path must both match: an address alone could belong to a later editor in the same
// storage. Null means the picture asked about is no longer open under that path.
editor::Editor* App::picture_asked_for(const DialogItem& item) {
    guide::editor::GuideEditor* guide = open_guide_editor();
    editor::Editor* open[] = {open_editor(),
                              guide && guide->picture_edit ? guide->picture_edit->editor.get() : nullptr};
    for (editor::Editor* e : open)
        if (e && DialogItem{e, e->path} == item) return e;
    return nullptr;
}

void App::finish_save(const SaveAsked& asked, const std::optional<fs::path>& chosen) {
    if (const auto* question = std::get_if<guide::editor::ExportQuestion>(&asked.what)) {
        guide::editor::GuideEditor* guide = open_guide_editor();
        if (!guide || DialogItem{guide, guide->page_path} != asked.item) return;
        // Only an editable guide with a chosen path goes on below; a cancelled one is settled by
        // finish_export like the other kinds.
        if (question->kind != guide::editor::ExportKind::EditableGuide || !chosen) {
            apply_guide_outcome(guide::editor::finish_export(*guide, *question, chosen));
            return;
        }
        // The target is checked before the running export is dropped, so a refused path leaves
        // that export going.
        auto target = guide::editor::editable_guide_target(*chosen);
        if (!target) {
            apply_guide_outcome(guide::editor::PanelOutcome::failed(target.error().full()));
            return;
        }
        // One export at a time: a newer one replaces one still running.
        guide_export.reset();
        guide_export = std::make_unique<guide::editor::GuideFileExport>(*target, guide->doc, context_.waker());
        set_status(fmt::format("Exporting {}\u2026", target->filename().string()));
        return;
    }
    editor::Editor* picture = picture_asked_for(asked.item);
    if (!picture) return;
    // Without a notice from finish_export, the library is not refreshed either.
    if (auto notice = editor::finish_export(*picture, std::get<editor::SaveQuestion>(asked.what), chosen)) {
        refresh_library();
        set_notice(std::move(*notice));
    }
}

}  // namespace kivo::app
