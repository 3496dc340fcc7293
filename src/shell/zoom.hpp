#pragma once
// The interface zoom: a factor the user sets with the keyboard on top of the
// desktop's scale. What a window draws is laid out in points of
// desktop scale x zoom; the window itself keeps its size and place on the
// screen (those stay in the desktop's points), so a zoomed window shows its
// content larger and scrolls where it no longer fits.

namespace kivo::shell {

inline constexpr float kMinZoom = 0.5f;
inline constexpr float kMaxZoom = 3.0f;

enum class ZoomKey { None, In, Out, Reset };

// The zoom held to 0.5..3.0 on a whole tenth (1.0 for a reading that is not a number).
float held_zoom(float zoom);
// The zoom after one key: a tenth more or less, or back to 1.0.
float zoom_after(float zoom, ZoomKey key);

// The zoom key pressed this frame in the current ImGui context, taken out of
// the frame's input so that nothing after it acts on it too: Ctrl+Plus and
// Ctrl+= zoom in, Ctrl+Minus out, Ctrl+0 back to 1.0 (keypad keys as well;
// Shift may be held, Alt and Super not). The keys are those the layout
// prints the symbols on (see key_meaning.hpp): with Shift the German 0 key
// is "=" and zooms in.
ZoomKey take_zoom_key();

}  // namespace kivo::shell
