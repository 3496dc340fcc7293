#pragma once
// The recording frame's four strips as windows of their own.

#include <imgui.h>

#include "recording_frame.hpp"
#include "shell/viewport.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// A strip's window: borderless, fixed, above the other windows, off the
// taskbar, never focused, and letting every click through to what lies
// below. Override-redirect, so that no window manager moves, frames or
// stacks it under the recorded windows.
shell::ViewportOptions frame_strip_options(const FrameRect& strip);

// The same four windows every frame, identified by the strip's index.
shell::ViewportId frame_strip_viewport(int index);

// Adds `mesh` to `painter`.
void paint_strip_mesh(ImDrawList* painter, const StripMesh& mesh);

// Makes the four strips' windows now, hidden, when they are not made yet:
// the frame that starts a recording then only places and maps them.
void prepare_recording_frame(shell::Gui& gui);

// Shows the four strips of `frame` for this frame, painted for `now`; a
// turning frame asks for its next repaint. A strip not shown in a frame is
// hidden by the shell, so the strips go in the first frame without this call.
void recording_frame_viewport(shell::Gui& gui, const RecordingFrame& frame, Clock::Instant now);

}  // namespace kivo::app
