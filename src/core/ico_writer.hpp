#pragma once
// ICO files whose images are PNG streams (the layout Windows has read since
// Vista): a 6-byte header, one 16-byte directory entry per image, then the
// streams in directory order.

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace kivo {

struct IcoImage {
    std::uint32_t width = 0;   // 1 to 256
    std::uint32_t height = 0;  // 1 to 256
    std::vector<std::uint8_t> png;
};

// Fails for no image, more than 65535 images or a side outside 1..256.
Result<std::vector<std::uint8_t>> encode_ico(std::span<const IcoImage> images);

}  // namespace kivo
