// The capture's picture made ahead: handed over only when it is ready and of
// the size asked for (or, for a region, of a size it has the room for and that
// takes at least half of it), with every pixel zero, and never waited for.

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

// A region's picture goes into the screen's picture made ahead when it fits
// and uses at least half of its memory: a smaller one would hold the rest
// for nothing, and takes memory of its own.
TEST(PictureReserve, ARegionTakesThePictureWhenItFitsAndUsesAtLeastHalf) {
    struct Case {
        std::uint32_t width, height;
        bool taken;
    };
    const Case cases[] = {
        {64, 32, true},   // the whole screen
        {32, 64, true},   // as many pixels, another shape
        {32, 32, true},   // half
        {63, 16, false},  // under half
        {65, 32, false},  // wider than the room
        {64, 33, false},
    };
    for (const Case& c : cases) {
        PictureReserve reserve;
        EXPECT_TRUE(reserve.take_within(c.width, c.height).empty()) << "nothing was asked for";
        reserve.prepare(64, 32);
        // Ready once the whole screen's picture could be taken; then asked for the region.
        RgbaImage picture;
        if (c.taken) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((picture = reserve.take_within(c.width, c.height)).empty() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_EQ(picture.width, c.width);
            ASSERT_EQ(picture.height, c.height);
            ASSERT_EQ(picture.pixels.size(), std::size_t(c.width) * c.height * 4);
            EXPECT_GE(picture.pixels.capacity(), 64u * 32u * 4u) << "the memory made ahead";
            EXPECT_TRUE(std::ranges::all_of(picture.pixels, [](std::uint8_t b) { return b == 0; }));
            EXPECT_TRUE(reserve.take_within(c.width, c.height).empty()) << "handed over once";
        } else {
            // Asked for before each look whether the picture is ready: it is
            // still there for the whole screen once it is.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            do {
                ASSERT_TRUE(reserve.take_within(c.width, c.height).empty()) << c.width << " x " << c.height;
                std::this_thread::yield();
            } while ((picture = reserve.take(64, 32)).empty() && std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(picture.width, 64u) << "still there for a picture it suits";
        }
    }
}

}  // namespace
}  // namespace kivo::app
