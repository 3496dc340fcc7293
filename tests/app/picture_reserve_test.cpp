// The full-screen capture's picture made ahead: handed over only when it is
// ready and of the size asked for, with every pixel zero, and never waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/picture_reserve.hpp"

namespace kivo::app {
namespace {

// Takes the picture once it is ready (the worker runs on its own time).
RgbaImage take_when_ready(PictureReserve& reserve, std::uint32_t w, std::uint32_t h) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        RgbaImage picture = reserve.take(w, h);
        if (!picture.empty() || std::chrono::steady_clock::now() > deadline) return picture;
        std::this_thread::yield();
    }
}

TEST(PictureReserve, HandsOverAZeroPictureOfTheSizeAskedForOnce) {
    PictureReserve reserve;
    EXPECT_TRUE(reserve.take(64, 32).empty()) << "nothing was asked for";
    reserve.prepare(64, 32);
    EXPECT_TRUE(reserve.take(32, 64).empty()) << "another size";
    const RgbaImage picture = take_when_ready(reserve, 64, 32);
    ASSERT_EQ(picture.width, 64u);
    ASSERT_EQ(picture.height, 32u);
    ASSERT_EQ(picture.pixels.size(), 64u * 32u * 4u);
    EXPECT_TRUE(std::ranges::all_of(picture.pixels, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(reserve.take(64, 32).empty()) << "handed over once";
}

TEST(PictureReserve, ANewSizeReplacesThePictureOnItsWay) {
    PictureReserve reserve;
    reserve.prepare(64, 32);
    reserve.prepare(16, 8);
    EXPECT_TRUE(reserve.take(64, 32).empty());
    const RgbaImage picture = take_when_ready(reserve, 16, 8);
    EXPECT_EQ(picture.width, 16u);
    EXPECT_EQ(picture.height, 8u);
}

}  // namespace
}  // namespace kivo::app
