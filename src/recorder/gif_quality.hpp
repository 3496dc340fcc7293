#pragma once
// The three GIF qualities: what a GIF recording and a player's "Save as GIF"
// of an MP4 produce at each.

#include <array>
#include <cstdint>
#include <string_view>

namespace kivo::recorder {

struct GifQualityRow {
    std::string_view name;
    std::uint32_t fps = 0;
    std::uint32_t width_cap = 0;  // 640 + 320 × the quality's value
    int palette_size = 0;
};

// By quality value: 0 Small, 1 Balanced, 2 High.
inline constexpr std::array<GifQualityRow, 3> kGifQualityRows{{
    {"Small", 10, 640, 64},
    {"Balanced", 12, 960, 128},
    {"High", 15, 1280, 256},
}};

}  // namespace kivo::recorder
