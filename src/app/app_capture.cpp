// Starting a capture.

#include "app/app.hpp"
#include "core/log.hpp"

namespace kivo::app {

void App::start_capture_after_delay(shell::Gui&, CaptureKind kind, bool full_screen) {
    // The capture road is not built yet: the request is only noted.
    log::target("kivo::app")->debug("capture of kind {} asked for (full screen: {})", int(kind), full_screen);
}

}  // namespace kivo::app
