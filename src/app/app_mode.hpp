#pragma once
// What capture is under way: the application object's `mode`. Each state
// carries what its step of the logic pass needs; replacing the mode drops the
// old payload. The capture, recording and guide code fill in their payloads.

#include <cstdint>
#include <memory>
#include <variant>

#include <optional>
#include <vector>

#include "app/guide_recording.hpp"
#include "recording_ui/recording_session.hpp"
#include "capture/capture_kind.hpp"
#include "core/clock.hpp"
#include "scroll/scroll_capture.hpp"
#include "overlay/overlay_state.hpp"

namespace kivo::app {

using capture::CaptureKind;

namespace mode {

struct Idle {};

// A capture about to start: the screen is grabbed at `deadline`.
struct Pending {
    CaptureKind kind = CaptureKind::Image;
    bool full_screen = false;
    // The pointer in physical pixels when the capture was asked for; (0, 0)
    // when it could not be read.
    std::int32_t cursor_x = 0;
    std::int32_t cursor_y = 0;
    Clock::Instant deadline{};
};

// A region being chosen on the monitors' overlays: the overlay of the monitor
// under the pointer, which holds the others'.
struct Selecting {
    std::unique_ptr<overlay::OverlayState> overlay;
};

// A video being recorded.
struct Recording {
    RecordingSession session;
};

// A stopped recording whose file is still being written.
struct SavingVideo {
    RecordingSession session;
};

// A scrolling capture whose stitched picture is on its way.
struct ScrollFinishing {
    Receiver<scroll::ScrollMessage> messages;
};

// A guide being recorded.
struct GuideRecording {
    std::unique_ptr<GuideRecordingSession> session;
};

// A guide recording that has ended and waits to be opened: its steps, none
// when it was discarded.
struct GuideFinished {
    std::optional<std::vector<guide::GuideStep>> steps;
};

}  // namespace mode

// The alternatives are in the order of their one-byte values (Idle 0 ...
// GuideFinished 7).
using AppMode = std::variant<mode::Idle, mode::Pending, mode::Selecting, mode::Recording, mode::SavingVideo,
                             mode::ScrollFinishing, mode::GuideRecording, mode::GuideFinished>;

inline bool is_idle(const AppMode& m) { return std::holds_alternative<mode::Idle>(m); }

// The capture modes in which the interface zoom is held at 1.0.
inline bool holds_zoom(const AppMode& m) {
    return std::holds_alternative<mode::Pending>(m) || std::holds_alternative<mode::Selecting>(m) ||
           std::holds_alternative<mode::Recording>(m) || std::holds_alternative<mode::ScrollFinishing>(m) ||
           std::holds_alternative<mode::GuideRecording>(m);
}

}  // namespace kivo::app
