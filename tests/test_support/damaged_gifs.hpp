#pragma once
// Small GIFs written by our own encoder, and the same bytes damaged after
// their first frame: a cut second frame, a byte no GIF block starts with.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/gif_animation.hpp"

namespace kivo::test_support {

struct GifBytes {
    std::vector<std::uint8_t> bytes;
    std::size_t first_frame_end = 0;  // where the first frame's bytes end
};

// `frames` frames of 6×4 pixels, each of one colour.
inline GifBytes small_gif(int frames) {
    GifBytes out;
    auto gif = GifAnimation::create(
        [&out](std::span<const std::uint8_t> b) {
            out.bytes.insert(out.bytes.end(), b.begin(), b.end());
            return true;
        },
        6, 4);
    EXPECT_TRUE(gif);
    for (int i = 0; i < frames; ++i) {
        GifFrame frame;
        frame.width = 6, frame.height = 4, frame.delay = 10;
        frame.palette = {{0, 0, 0}, {200, 40, 10}, {10, 220, 60}, {30, 40, 250}};
        frame.indices.assign(24, std::uint8_t(1 + i % 3));
        EXPECT_TRUE(gif->put_frame(frame));
        if (i == 0) out.first_frame_end = out.bytes.size();
    }
    EXPECT_TRUE(gif->finish());
    return out;
}

struct DamagedGif {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// A good first frame, then a second one that cannot be read.
inline std::vector<DamagedGif> gifs_damaged_after_the_first_frame() {
    const GifBytes two = small_gif(2);
    const auto cut_at = [&](std::size_t end) {
        return std::vector<std::uint8_t>(two.bytes.begin(), two.bytes.begin() + std::ptrdiff_t(end));
    };
    std::vector<DamagedGif> out;
    // The second frame's control block and descriptor read, its data cut short.
    out.push_back({"cut inside the second frame", cut_at(two.bytes.size() - 6)});
    // Its graphic control extension alone.
    out.push_back({"cut after the second frame's first bytes", cut_at(two.first_frame_end + 4)});
    std::vector<std::uint8_t> garbage = two.bytes;
    garbage[two.first_frame_end] = 0x99;  // starts no block: not ',', '!' nor ';'
    out.push_back({"a byte no block starts with", garbage});
    return out;
}

}  // namespace kivo::test_support
