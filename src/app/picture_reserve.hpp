#pragma once
// A picture of the screen's size made ahead on a worker while a capture waits
// for the main window to vanish (and, for a region, while it is chosen), so
// that the grab or the region is copied into memory already touched: taking
// 33 MB of fresh memory for a 4K picture on the UI thread costs a few hundred
// milliseconds on a busy machine.

#include <cstdint>

#include "core/image.hpp"
#include "core/thread.hpp"

namespace kivo::app {

class PictureReserve {
public:
    // Starts making a picture of width x height, unless one of that size is
    // made or on its way.
    void prepare(std::uint32_t width, std::uint32_t height);
    // The picture made ahead when it is ready and of width x height (its
    // pixels are all zero); otherwise an empty picture, and nothing waits.
    RgbaImage take(std::uint32_t width, std::uint32_t height);
    // The picture made ahead as a picture of width x height (its pixels all
    // zero) when it is ready, has the room and the new size takes at least
    // half of its memory (the rest stays with the picture, unused); otherwise
    // an empty picture, and nothing waits.
    RgbaImage take_within(std::uint32_t width, std::uint32_t height);

private:
    std::uint32_t width_ = 0, height_ = 0;
    JoinHandle<RgbaImage> worker_;
};

}  // namespace kivo::app
