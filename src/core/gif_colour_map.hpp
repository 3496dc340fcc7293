#pragma once
// giflib's colour tables, shared by the still and the animated GIF writers.

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.hpp"

namespace kivo {

struct GifMapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using GifColourMap = std::unique_ptr<ColorMapObject, GifMapFree>;

// giflib wants a table of a power-of-two size, at least 2: the palette's
// colours, then black. Empty when memory runs out.
inline GifColourMap make_colour_map(const std::vector<Rgb8>& palette) {
    int size = 2;
    while (size < int(palette.size())) size *= 2;
    GifColourMap map(GifMakeMapObject(size, nullptr));
    if (!map) return map;
    for (int i = 0; i < size; ++i) {
        const bool used = i < int(palette.size());
        map->Colors[i] = used ? GifColorType{palette[i][0], palette[i][1], palette[i][2]} : GifColorType{0, 0, 0};
    }
    return map;
}

}  // namespace kivo
