/*
 * Turns premultiplied RGBA into straight alpha, in a copy; too few bytes for the given size yield
 * an empty image.
 */
#include <algorithm>

#include "platform/clipboard.hpp"

namespace kivo::platform {

RgbaImage unpremultiply_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels) {
    const std::uint64_t count = std::uint64_t(width) * height;
    if (pixels.size() / 4 < count) return {};
    RgbaImage out{width, height, std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + count * 4)};
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t* p = &out.pixels[i * 4];
        const std::uint8_t a = p[3];
        // Alpha 0 cannot be divided by, and 255 changes nothing.
        if (a == 0 || a == 255) continue;
        const float scale = 255.0f / static_cast<float>(a);
        for (int c = 0; c < 3; ++c) {
            // Adding 0.5 rounds to nearest: 64 at alpha 128 gives 127.5, stored as 128.
            const float v = static_cast<float>(p[c]) * scale + 0.5f;
            p[c] = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, v)));
        }
    }
    return out;
}

}  // namespace kivo::platform
