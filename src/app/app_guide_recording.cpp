// Guide recording in the application: the start on a chosen region, the bar
// while it runs, the stop, and the recorded steps opened as a saved guide.

#include <fmt/format.h>

#include "app/app.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "recording_ui/guide_recording_bar.hpp"
#include "recording_ui/recording_frame_ui.hpp"
#include "core/log.hpp"
#include "guide/editor/guide_editor.hpp"
#include "library/naming.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

using namespace std::chrono_literals;

// The time and the counter move on while nothing else asks for a frame.
constexpr auto kRecordingRepaint = 250ms;

}  // namespace

// Nothing in the app's mode changes until the last line. A start that fails therefore returns
// early with mode untouched, the main window brought back and the reason shown. From the last line
// on, the session belongs to mode, and advance_guide_recording and ui_guide_recording find it
// there.
void App::start_guide_recording(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& r) {
    const capture::MonitorShot& shot = chosen.shot;
    GuideRecordingRequest request{.monitor_origin = {shot.x, shot.y},
                                  .monitor_w = shot.width,
                                  .monitor_h = shot.height,
                                  .x0 = r.x0,
                                  .y0 = r.y0,
                                  .x1 = r.x1,
                                  .y1 = r.y1,
                                  .screen = services.recorder_screen(),
                                  .watch_input = services.watch_input};
    auto started = GuideRecordingSession::start(request, settings);
    if (!started) {
        restore_main_window(gui, true);
        set_error("Couldn't record a guide: " + started.error().full());
        return;
    }
    std::unique_ptr<GuideRecordingSession> session = std::move(*started);
    // The frame goes around the region the session reports, not around r. Its corner and size are
    // turned into two corners here: x 100, y 50, w 400, h 300 becomes 100, 50 to 500, 350.
    const guide::RegionPoints& region = session->region();
    const Rect bar = show_recording_hud(
        gui, {float(shot.x), float(shot.y)}, {float(shot.width), float(shot.height)},
        Rect{{float(region.x), float(region.y)}, {float(region.x + region.w), float(region.y + region.h)}});
    // The bar is passed on as a corner and a size, not as two corners. This has to come before the
    // next line, which moves the session away.
    session->set_bar(bar.min.x, bar.min.y, bar.size().x, bar.size().y);
    mode = mode::GuideRecording{std::move(session)};
}

// Ends the recording but builds no guide. The steps are parked in the GuideFinished mode, and
// advance_guide_recording turns them into a guide when it next runs, which is why a repaint is
// asked for at the end. Outside a guide recording the call does nothing.
void App::stop_guide_recording(shell::Gui& gui, bool discard) {
    auto* recording = std::get_if<mode::GuideRecording>(&mode);
    if (!recording) return;
    // The session is taken out before mode is overwritten: recording points into mode, so the
    // assignment below destroys what it points to.
    std::unique_ptr<GuideRecordingSession> session = std::move(recording->session);
    mode = mode::Idle{};
    hide_recording_frame();
    hide_main_window(gui);
    std::vector<guide::GuideStep> steps = session->finish();
    // No list at all means discarded, while an empty list means that nothing was recorded.
    // advance_guide_recording answers the two differently, so a discard must not be passed on as
    // an empty list.
    mode = mode::GuideFinished{discard ? std::nullopt : std::optional(std::move(steps))};
    gui.request_repaint();
}

// Must only be called while mode is GuideRecording: std::get throws for any other mode.
void App::ui_guide_recording(shell::Gui& gui) {
    const GuideRecordingSession& session = *std::get<mode::GuideRecording>(mode).session;
    const Clock::Instant now = kivo::clock().now();
    if (recording_frame) recording_frame_viewport(gui, *recording_frame, now);
    // The elapsed time is held at zero or above, so a clock that reads earlier than the session's
    // start shows zero and not a negative time.
    const GuideBarView view{std::max(now - session.started, Clock::Instant::duration::zero()), session.step_count(),
                            guide_stop_tooltip(working_shortcuts())};
    const GuideBarResult result = ui_guide_recording_bar(gui, view);
    gui.request_repaint_after(kBarRepaint);
    // This stays last, because stopping destroys the session that the reference above names. Any
    // answer but None stops the recording, and only Discard drops its steps.
    if (result != GuideBarResult::None) stop_guide_recording(gui, result == GuideBarResult::Discard);
}

// Carries the recording forward by mode. While it runs, only the tray title is renewed and the
// next frame asked for. Once stop_guide_recording has left GuideFinished behind, the steps are
// taken exactly once, since mode goes back to Idle, and become the open guide. In other modes
// nothing happens.
void App::advance_guide_recording(shell::Gui& gui) {
    if (auto* recording = std::get_if<mode::GuideRecording>(&mode)) {
        // The tray shows the steps taken so far, as it shows a video's time.
        tray_and_menus.set_tray_title(fmt::format("\u25CF {}", recording->session->step_count()));
        gui.request_repaint_after(kRecordingRepaint);
        return;
    }
    auto* finished = std::get_if<mode::GuideFinished>(&mode);
    if (!finished) return;
    // Moved out first, as finished points into the mode that the next line replaces.
    std::optional<std::vector<guide::GuideStep>> steps = std::move(finished->steps);
    mode = mode::Idle{};
    tray_and_menus.set_tray_title("");
    if (!steps) {
        return_main_window(gui);
        set_status("Guide discarded");
        return;
    }
    if (steps->empty()) {
        return_main_window(gui);
        set_error("No steps were recorded \u2014 click inside the region while recording a guide");
        return;
    }
    // Counted now, because the steps are moved into the guide below and the notice still needs
    // their number.
    const std::size_t count = steps->size();
    auto guide = guide::editor::GuideEditor::from_recording(context_.waker(), settings.save_dir, settings.guide.style,
                                                            std::move(*steps));
    if (!guide) {
        restore_main_window(gui, true);
        return;
    }
    // The new guide's save is started before the open item is dealt with, so it does not hang on
    // whether that item can be saved.
    guide->start_save();
    const std::string done = fmt::format("Guide recorded: {} steps", count);
    // The new guide is in the library: a tab that hides guides would hide it.
    library_state.tab = library::LibraryTab::All;
    restore_main_window(gui, true);
    if (auto saved = autosave_open_item(); !saved) {
        // The open item keeps its edits and stays; the guide is written now.
        if (auto written = guide->save_now(); !written) {
            // Nothing was written under the page's name, so its reservation is given up.
            library::release_reservation(guide->page_path);
            set_error(fmt::format("Could not save the guide: {}", written.error().full()));
            return;
        }
        set_error(kept_open_notice(done, saved.error()));
        refresh_library();
        return;
    }
    // The item open until now has been saved above and can be replaced. From here guide_upkeep
    // polls the save that was started.
    open_item = open::GuideEditor{std::move(guide)};
    refresh_library();
    set_status(done);
}

// Saves what a recording holds when the program quits, either still running or stopped but not yet
// turned into a guide. Failures go to the log alone, and the guide is not opened, since
// finish_before_exit empties the open item right after this.
void App::save_recorded_guide_before_exit() {
    std::vector<guide::GuideStep> steps;
    if (auto* recording = std::get_if<mode::GuideRecording>(&mode)) {
        steps = recording->session->finish();
        mode = mode::Idle{};
    } else if (auto* finished = std::get_if<mode::GuideFinished>(&mode)) {
        // A discarded recording holds no list, so steps stays empty and the check below ends the
        // function without writing.
        if (finished->steps) steps = std::move(*finished->steps);
        mode = mode::Idle{};
    }
    if (steps.empty()) return;
    auto guide = guide::editor::GuideEditor::from_recording(context_.waker(), settings.save_dir, settings.guide.style,
                                                            std::move(steps));
    if (!guide) return;
    // A new guide has no page yet: it is written in full.
    if (auto saved = guide->save_now(); !saved) {
        log::target("kivo::app")->warn("saving the guide on quit: {}", saved.error().full());
        library::release_reservation(guide->page_path);
    }
}

}  // namespace kivo::app
