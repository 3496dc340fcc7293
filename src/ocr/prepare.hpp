#pragma once
// The picture as Tesseract reads it best: grey, dark text on light, small
// screen text enlarged.

#include <cstdint>
#include <vector>

#include "core/image.hpp"

namespace kivo::ocr {

struct GreyImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // one byte a pixel, rows top first
    int resolution = 0;                // pixels per inch Tesseract should assume
};

// Flattened on white (transparent parts read as paper), inverted when mostly
// dark (light text on a dark theme), doubled in size when its sides are small
// enough for screen text to be tiny.
GreyImage prepare_picture(const RgbaImage& picture);

}  // namespace kivo::ocr
