// While a video is recorded: the bar that the main window has become, and
// the frame around the recorded region.

#include <chrono>

#include "app/app.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "recording_ui/recording_frame_ui.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

void App::hide_recording_frame() { recording_frame.reset(); }

void App::ui_recording(shell::Gui& gui) {
    RecordingSession& session = std::get<mode::Recording>(mode).session;
    const Clock::Instant now = kivo::clock().now();
    if (recording_frame) recording_frame_viewport(gui, *recording_frame, now);
    const RecordingBarView view{session.elapsed(now), session.flags->pause.load(), stop_tooltip(working_shortcuts())};
    const RecordingBarClicks clicks = ui_recording_hud(gui, view);
    gui.request_repaint_after(kBarRepaint);
    if (apply_bar_clicks(session, clicks, now) != RecordingBarEnd::None) stop_recording(gui);
}

}  // namespace kivo::app
