#pragma once
// The desktop as a recording's capture thread reads it: the X11 monitors,
// region grabs with the pointer drawn in, the pointer's position, real time.

#include <memory>

#include "recorder/recording.hpp"

namespace kivo::app {

// Made on, and used by, the capture thread.
std::unique_ptr<recorder::RecordingScreen> x11_recording_screen();

}  // namespace kivo::app
