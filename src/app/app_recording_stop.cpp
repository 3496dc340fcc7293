// Ending a recording: the threads finish the file while the program waits
// for them in the SavingVideo mode.

#include "app/app.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

void App::stop_recording(shell::Gui& gui) {
    auto* recording = std::get_if<mode::Recording>(&mode);
    if (!recording) return;
    RecordingSession session = std::move(recording->session);
    session.request_stop();
    hide_recording_frame();
    hide_main_window(gui);
    mode = mode::SavingVideo{std::move(session)};
    set_status("Saving video…");
    gui.request_repaint();
}

}  // namespace kivo::app
