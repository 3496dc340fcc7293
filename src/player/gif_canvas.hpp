#pragma once
// The picture a GIF shows: frames decoded one at a time and composited onto
// the logical screen with their disposal.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/gif_frames.hpp"
#include "core/image.hpp"

namespace kivo::player {

// A frame as the file stores it, still compressed; shared and never changed.
using GifFrame = GifCodedFrame;

// What every frame of one GIF is decoded against.
struct GifHeader {
    std::vector<std::uint8_t> global_palette;  // three bytes a colour; empty when none
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// A GIF stream of the header and this one frame, as a decoder reads it.
std::vector<std::uint8_t> one_frame_stream(const GifHeader& header, const GifFrame& frame);

struct GifCanvas {
    RgbaImage image;  // straight alpha; transparent black at the start

    static GifCanvas create(std::uint16_t width, std::uint16_t height);

    // The frame's own rectangle as RGBA (width × height × 4 bytes).
    static Result<std::vector<std::uint8_t>> decode_frame(const GifHeader& header, const GifFrame& frame);

    // Draws the frame's opaque pixels (no blending) inside the screen, then
    // applies its disposal, so the canvas holds what the next frame is drawn
    // on. With `want_picture`, returns what the frame shows.
    std::optional<RgbaImage> blit_frame(const GifFrame& frame, std::span<const std::uint8_t> pixels, bool want_picture);
};

}  // namespace kivo::player
