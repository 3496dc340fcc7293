#pragma once
// One GIF frame from RGBA pixels: a NeuQuant palette of the opaque pixels,
// fully transparent pixels (alpha 0) as one extra black entry.

#include <cstdint>
#include <optional>
#include <span>

#include "core/gif_animation.hpp"

namespace kivo::recorder {

struct GifOffset {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
};

// At most `palette_size` entries in all (64, 128 or 256). The frame's delay
// is 0 and its disposal 1; the caller sets the delay.
GifFrame quantize_gif_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                            int palette_size, std::optional<GifOffset> offset = std::nullopt);

// The number of slots of the lookup cache for `opaque` pixels: 2^b with b
// the bit length of opaque - 1, kept within 8..16.
std::size_t gif_cache_slots(std::size_t opaque);

}  // namespace kivo::recorder
