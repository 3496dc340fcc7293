#pragma once
// GIFs made in memory for the GIF source's tests: by our own encoder, or
// byte by byte where the encoder would not write what a test needs.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "core/gif_animation.hpp"
#include "core/gif_frames.hpp"
#include "core/image.hpp"
#include "player/gif_video.hpp"

namespace kivo::player::test {

struct WrittenGif {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> frame_ends;  // where each frame's bytes end
};

inline WrittenGif write_gif(std::uint16_t width, std::uint16_t height, std::vector<kivo::GifFrame> frames) {
    WrittenGif out;
    auto sink = [&out](std::span<const std::uint8_t> b) {
        out.bytes.insert(out.bytes.end(), b.begin(), b.end());
        return true;
    };
    auto gif = GifAnimation::create(sink, width, height);
    EXPECT_TRUE(gif) << gif.error().full();
    EXPECT_TRUE(gif->put_loop_count(0));
    for (auto& frame : frames) {
        auto put = gif->put_frame(frame);
        EXPECT_TRUE(put) << put.error().full();
        out.frame_ends.push_back(out.bytes.size());
    }
    EXPECT_TRUE(gif->finish());
    return out;
}

// A frame of one colour index over its whole rectangle.
inline kivo::GifFrame solid(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                            std::uint8_t index = 1, std::uint16_t delay = 10, std::uint8_t disposal = 1) {
    kivo::GifFrame f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.palette = {{0, 0, 0}, {200, 40, 10}, {10, 220, 60}, {30, 40, 250}};
    f.delay = delay;
    f.disposal = disposal;
    f.indices.assign(std::size_t(width) * height, index);
    return f;
}

inline GifInput memory_input(std::vector<std::uint8_t> bytes) {
    auto data = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    auto at = std::make_shared<std::size_t>(0);
    return [data, at](std::span<std::uint8_t> out) {
        const std::size_t n = std::min(out.size(), data->size() - *at);
        std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(*at), n, out.begin());
        *at += n;
        return n;
    };
}

inline Result<std::shared_ptr<GifVideo>> open_bytes(std::vector<std::uint8_t> bytes, GifLoad load = GifLoad::Whole) {
    return open_gif_stream(memory_input(std::move(bytes)), "test.gif", load);
}

// Every frame composited in turn, as a player shows them.
inline std::vector<RgbaImage> play(const GifVideo& video) {
    std::vector<std::shared_ptr<const GifFrame>> frames;
    {
        std::lock_guard lock(video.list->mutex);
        for (const auto& [frame, start] : video.list->frames) frames.push_back(frame);
    }
    GifCanvas canvas = GifCanvas::create(video.header.width, video.header.height);
    std::vector<RgbaImage> pictures;
    for (const auto& frame : frames) {
        auto pixels = GifCanvas::decode_frame(video.header, *frame);
        EXPECT_TRUE(pixels) << pixels.error().full();
        if (!pixels) return pictures;
        pictures.push_back(*canvas.blit_frame(*frame, *pixels, true));
    }
    return pictures;
}

// An image descriptor without a local table and `data_bytes` bytes of
// (meaningless) compressed data after the code size, then the trailer: for
// limits the reader must apply before any decoding.
inline void append_raw_frame(std::vector<std::uint8_t>& gif, std::uint16_t width, std::uint16_t height,
                             std::size_t data_bytes) {
    if (!gif.empty() && gif.back() == 0x3B) gif.pop_back();
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, std::uint8_t(width), std::uint8_t(width >> 8), std::uint8_t(height),
                           std::uint8_t(height >> 8), 0, 2});
    while (data_bytes > 0) {
        const std::size_t n = std::min<std::size_t>(data_bytes, 255);
        gif.push_back(std::uint8_t(n));
        gif.resize(gif.size() + n, 0x55);
        data_bytes -= n;
    }
    gif.insert(gif.end(), {0, 0x3B});
}

// The header of a GIF with a logical screen of width × height and a global table of two colours.
inline std::vector<std::uint8_t> raw_header(std::uint16_t width, std::uint16_t height) {
    return {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(width), std::uint8_t(width >> 8), std::uint8_t(height),
            std::uint8_t(height >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
}

}  // namespace kivo::player::test
