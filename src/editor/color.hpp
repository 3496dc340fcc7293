#pragma once
// The editor keeps tool colours premultiplied (the GUI toolkit's form); marks
// keep straight RGBA. These are the two conversions used everywhere.

#include <array>
#include <cstdint>

namespace kivo::editor {

using Premultiplied = std::array<std::uint8_t, 4>;
using Straight = std::array<std::uint8_t, 4>;

Straight to_straight(Premultiplied c);
Premultiplied to_premultiplied(Straight c);

}  // namespace kivo::editor
