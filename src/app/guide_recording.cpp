/*
 * Runs a recording as a chain of two threads: the watch sends input events to the recorder, which
 * sends picture jobs to the encoder, and both threads are given the one step list behind its
 * mutex. start() makes the checks that can fail before it spawns a thread. stop() takes the chain
 * down from the event end, so that each thread can still work off what was sent to it. finish()
 * then turns the list into a guide's steps.
 */
#include "app/guide_recording.hpp"

#include "guide/recorder/recorder.hpp"
#include "guide/recorder/shot_encoder.hpp"

namespace kivo::app {

std::vector<std::string> own_shortcuts(const config::Shortcuts& shortcuts) {
    std::vector<std::string> list;
    for (config::CaptureAction action : config::kAllCaptureActions) {
        const auto stored = shortcuts.find(action);
        // Each action adds exactly one entry, so a place in the list stands for the same place in
        // kAllCaptureActions.
        list.emplace_back(stored != shortcuts.end() ? stored->second
                                                    : std::string(config::info(action).default_shortcut));
    }
    return list;
}

std::vector<guide::GuideStep> recorded_steps_into_steps(std::vector<guide::RecordedStep> recorded,
                                                       bool typed_text_in_captions) {
    std::vector<guide::GuideStep> steps;
    for (guide::RecordedStep& record : recorded) {
        if (!record.shot) continue;
        // Cleared before the caption is made, so that the typed text reaches neither the title nor
        // the stored action.
        if (auto* typing = std::get_if<guide::Action::Type>(&record.action.v); typing && !typed_text_in_captions)
            typing->text.clear();
        guide::GuideStep step;
        // The caption reads the action, so it has to come before the move.
        step.title = guide::caption(record.action);
        step.action = std::move(record.action);
        step.shot = std::move(record.shot);
        step.marker = record.marker;
        steps.push_back(std::move(step));
    }
    return steps;
}

Result<std::unique_ptr<GuideRecordingSession>> GuideRecordingSession::start(const GuideRecordingRequest& request,
                                                                           const config::Settings& settings) {
    const guide::RegionPoints region = guide::region_from_selection(request.x0, request.y0, request.x1, request.y1,
                                                                    request.monitor_w, request.monitor_h);
    // Checked before the watch and the threads exist, so a failure here has nothing to undo.
    if (!request.screen->monitor_at_origin(request.monitor_origin)) return fail("the screen to record wasn't found");

    auto [events_tx, events_rx] = channel<guide::InputEvent>();
    // Events sent before the recorder runs wait in the channel and are not lost.
    auto watch = request.watch_input(std::move(events_tx));
    if (!watch) return fail(std::move(watch.error()));

    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<GuideRecordingSession> session(new GuideRecordingSession());
    session->hook_ = std::move(*watch);
    session->region_ = region;
    session->typed_text_in_captions_ = settings.guide.typed_text_in_captions;

    auto [shots_tx, shots_rx] = channel<guide::ShotJob>();
    // The thread gets its own share of the step list and a copy of the side, so it uses nothing of
    // the session object itself.
    session->encoder_ = spawn("guide-encoder", [jobs = std::move(shots_rx),
                                                side = guide::largest_side(settings.guide.style.quality),
                                                steps = session->steps_]() mutable {
        guide::guide_shot_encoder_thread(std::move(jobs), side, std::move(steps));
    });

    guide::GuideRecorderSetup setup;
    setup.shots = std::move(shots_tx);
    setup.own_shortcuts = own_shortcuts(settings.shortcuts);
    setup.steps = session->steps_;
    // Shared rather than copied, so that a later set_bar() reaches the running recorder.
    setup.bar = session->bar_;
    setup.origin = request.monitor_origin;
    setup.region = region;
    setup.record_typing = settings.guide.record_typing;
    setup.record_keys = settings.guide.record_keys;
    setup.screen = request.screen;
    session->recorder_ = spawn("guide-recorder", [recorder = guide::GuideRecorder(std::move(setup)),
                                                  events = std::move(events_rx), stop = session->stop_]() mutable {
        guide::guide_recorder_loop(std::move(recorder), std::move(events), std::move(stop));
    });
    session->started = kivo::clock().now();
    return session;
}

void GuideRecordingSession::stop() {
    // The watch first, so that nothing reaches the recorder after its drain.
    hook_.reset();
    stop_->store(true);
    if (recorder_) {
        (void)recorder_->join();
        recorder_.reset();
    }
    // The recorder has dropped the encoder's only sender: the encoder ends
    // once every queued picture is attached.
    if (encoder_) {
        (void)encoder_->join();
        encoder_.reset();
    }
}

std::vector<guide::GuideStep> GuideRecordingSession::finish() {
    stop();
    std::vector<guide::RecordedStep> recorded;
    {
        // The threads have ended by now, but step_count() takes the same lock. The swap leaves the
        // list empty: a second finish() returns no steps.
        std::lock_guard lock(steps_->mutex);
        recorded.swap(steps_->steps);
    }
    return recorded_steps_into_steps(std::move(recorded), typed_text_in_captions_);
}

std::size_t GuideRecordingSession::step_count() const {
    std::lock_guard lock(steps_->mutex);
    return steps_->steps.size();
}

void GuideRecordingSession::set_bar(float x, float y, float w, float h) {
    // The lock keeps a reader from seeing a rectangle with only some of its sides moved.
    std::lock_guard lock(bar_->mutex);
    bar_->rect = guide::BarRect{true, x, y, w, h};
}

}  // namespace kivo::app
