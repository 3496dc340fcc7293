#pragma once
// The smaller copies (mipmap levels) of a texture's picture, made on the
// processor: the software renderer's own generation compiles its shaders on
// first use, which held the UI thread 75–100 ms when a window showed its
// first library preview.

#include <vector>

#include "core/bgrx_image.hpp"
#include "core/image.hpp"

namespace kivo::shell {

// Levels 1, 2, … down to 1 × 1, as OpenGL sizes them (each side halved and
// rounded down, never below 1). Each pixel is the mean of the 2 × 2 block it
// covers in the level above, taken byte by byte in the image's own order; a
// last odd row or column falls to the block before it.
std::vector<RgbaImage> smaller_copies(PixelView image);

}  // namespace kivo::shell
