#pragma once
// The step view's rules that need no frame: where the picture goes, where a
// press puts the marker, and what the editor's keys do.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "guide/editor/guide_editor.hpp"

namespace kivo::guide::editor {

struct ViewRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool operator==(const ViewRect&) const = default;
};

// The room for the picture in the central area: 40 points off the bottom for
// the navigation row, then 24 points in from every side.
ViewRect picture_area(const ViewRect& available);
// A w × h picture as large as fits `area` (small pictures are enlarged), centred.
ViewRect fit_picture(const ViewRect& area, std::uint32_t w, std::uint32_t h);

// The marker for a press at (px, py) on `picture`, held inside the picture;
// none when the rectangle has no area (there is no point on it).
std::optional<Marker> marker_at(const ViewRect& picture, float px, float py);

// A press (click or the start of a drag) on the picture: one undo step.
void press_marker(GuideEditor& editor, std::size_t step, const Marker& marker, bool starts_drag);
// The marker following a drag already under way: no undo step.
void drag_marker(GuideEditor& editor, std::size_t step, const Marker& marker);

// The marker pulses a few times when a step is shown or its marker moves,
// then holds still: an open guide left alone costs no frames.
inline constexpr float kPulsePeriod = 1.6f;
inline constexpr int kPulses = 3;
// The pulse's phase (0..1) at `now` (seconds) for the marker at `marker` of
// step `step`, or none once its pulses are over; `pulse` keeps when it began.
std::optional<float> marker_pulse_phase(std::optional<MarkerPulse>& pulse, std::size_t step, const Marker& marker,
                                        double now);

// The keys of one frame that the guide editor acts on.
struct GuideKeys {
    bool save = false;  // Ctrl+S, read even while typing
    bool redo = false;  // Ctrl+Shift+Z
    bool undo = false;  // Ctrl+Z
    bool previous = false;  // ↑ or ← without Alt
    bool next = false;      // ↓ or → without Alt
    bool move_up = false;   // Alt+↑
    bool move_down = false;  // Alt+↓
    bool erase = false;      // Delete or Backspace
};

// Applies one frame's keys in their order: save, history, then the first of
// the step commands that applies. A deletion's notice is returned.
PanelOutcome apply_guide_keys(GuideEditor& editor, const GuideKeys& keys);

}  // namespace kivo::guide::editor
