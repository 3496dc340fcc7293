#pragma once
// The program's 8-bit colours: one byte per channel, in the order red, green,
// blue (and alpha). Whether the alpha is straight or premultiplied is for the
// user of the value to say.

#include <array>
#include <cstdint>

namespace kivo {

using Rgba8 = std::array<std::uint8_t, 4>;
using Rgb8 = std::array<std::uint8_t, 3>;

}  // namespace kivo
