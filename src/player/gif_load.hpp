#pragma once
// How much of a GIF is read before its source is handed back.

#include <cstdint>

namespace kivo::player {

enum class GifLoad : std::uint8_t {
    FirstFrame = 0,  // the first frame only (previews)
    Whole = 1,       // every frame, before returning (exports)
    Background = 2,  // the first frame, then the rest on a reader thread (the player)
};

}  // namespace kivo::player
