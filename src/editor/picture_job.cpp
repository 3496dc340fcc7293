/*
 * Runs one picture change on a worker thread and lands its result on the caller's thread. The
 * worker gets its own copy of the work function and a share of the source picture, and answers
 * through a channel. Polling and waiting both end in take_reply.
 */
#include "editor/picture_job.hpp"

#include "core/thread.hpp"

namespace kivo::editor {

namespace {

void spawn_job(Editor& editor, PictureChange change, Waker wake) {
    auto [sender, receiver] = channel<RgbaImage>();
    SharedPicture source = editor.picture;
    auto thread = spawn("editor_picture", [work = change.work, source, sender = std::move(sender),
                                           wake = std::move(wake)]() mutable {
        // The reply is sent before the wake, so the upkeep that follows finds it.
        sender.send(work(*source));
        wake.wake();
    });
    editor.picture_job = PictureJob{std::move(change), std::move(source), std::move(thread), std::move(receiver)};
}

// What a job's reply brings about: the change lands, or its failure is told.
std::optional<Notice> take_reply(Editor& editor, std::optional<RgbaImage> reply) {
    // The job leaves the editor first, so none is held while land runs.
    PictureJob job = std::move(*editor.picture_job);
    editor.picture_job.reset();
    if (!reply) {
        auto joined = job.thread.join();
        const std::string why = joined ? "the worker stopped without an answer" : joined.error().full();
        return Notice::failed("Couldn't change the picture: " + why);
    }
    (void)job.thread.join();
    // Whatever replaced the picture meanwhile stays: the result is of the old one.
    if (job.source != editor.picture) return Notice::failed("Couldn't change the picture: it was replaced while the work ran");
    return job.change.land(editor, std::move(*reply));
}

}  // namespace

void start_picture_job(Editor& editor, PictureChange change, Waker wake) {
    // spawn_job overwrites editor.picture_job, so a running job must be landed before it.
    if (editor.picture_job) editor.notice = finish_picture_job(editor);
    editor.commit_edit();
    spawn_job(editor, std::move(change), std::move(wake));
}

std::optional<Notice> picture_job_upkeep(Editor& editor) {
    if (!editor.picture_job) return std::nullopt;
    auto reply = editor.picture_job->result.try_recv();
    // Empty means still working; another error goes on as a missing reply, which take_reply
    // explains from the join.
    if (!reply && reply.error() == TryRecvError::Empty) return std::nullopt;
    return take_reply(editor, reply ? std::optional(std::move(*reply)) : std::nullopt);
}

std::optional<Notice> finish_picture_job(Editor& editor) {
    if (!editor.picture_job) return std::nullopt;
    return take_reply(editor, editor.picture_job->result.recv());
}

}  // namespace kivo::editor
