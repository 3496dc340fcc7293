#pragma once
// What a capture is for; chosen when it is asked for and carried through to
// the overlay and the action on its selection.

#include <cstdint>
#include <string_view>

namespace kivo::capture {

enum class CaptureKind : std::uint8_t { Image = 0, Video = 1, Scroll = 2, Guide = 3, Text = 4, Color = 5 };

// The overlay's hint-bar label of each kind ("Image capture", ...).
std::string_view kind_label(CaptureKind kind);

}  // namespace kivo::capture
