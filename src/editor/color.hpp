#pragma once
// The editor keeps tool colours premultiplied (the GUI toolkit's form); marks
// keep straight RGBA. These are the two conversions used everywhere.

#include "core/color.hpp"

namespace kivo::editor {

using Premultiplied = Rgba8;
using Straight = Rgba8;

Straight to_straight(Premultiplied c);
Premultiplied to_premultiplied(Straight c);

}  // namespace kivo::editor
