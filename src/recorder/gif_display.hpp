#pragma once
// What a viewer of the GIF shows after the frames written so far, in the
// palette colours it was given (not the source's). A frame pixel that would
// paint the colour already shown there may instead be left transparent, or
// take the index of the pixel before it: the picture stays the same, and the
// compressor meets longer runs.

#include <cstdint>
#include <vector>

#include "core/color.hpp"
#include "core/gif_animation.hpp"

namespace kivo::recorder {

struct GifDisplay {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgb8> colours;  // width × height, rows top to bottom
};

// A frame that covers the canvas and paints every pixel.
GifDisplay display_of(const GifFrame& whole);

// Chooses, pixel by pixel, among the indices that paint the same picture: the
// previous pixel's index when it gives the same colour, else transparency
// where the colour is already shown, else the frame's own index. Adds the
// transparent entry when the frame has none and the palette has room below
// `palette_size`, crops the frame to the pixels that still paint, and paints
// it onto the display.
void paint_changes_only(GifDisplay& display, GifFrame& frame, int palette_size);

}  // namespace kivo::recorder
