#pragma once
// What every still-picture encoder refuses before it starts: an empty
// picture, a pixel buffer that does not match the picture's size, and a side
// longer than the format can hold.

#include <cstdint>
#include <limits>
#include <string_view>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

// `format` names the format in the error ("PNG").
Result<void> check_encoder_input(const RgbaImage& image, std::string_view format,
                                 std::uint32_t max_side = std::numeric_limits<std::uint32_t>::max());

}  // namespace kivo
