#include "core/gif_frames.hpp"

#include <gtest/gtest.h>

#include "test_support/damaged_gifs.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test_support::small_gif;

TEST(GifAnimationCheck, WholeFilesByTheirFrameCount) {
    test_support::TempDir dir;
    test_support::write_bytes(dir.path() / "one.gif", small_gif(1).bytes);
    test_support::write_bytes(dir.path() / "five.gif", small_gif(5).bytes);
    EXPECT_FALSE(holds_gif_animation(dir.path() / "one.gif"));
    EXPECT_TRUE(holds_gif_animation(dir.path() / "five.gif"));
}

// A one-frame picture saved over any of these would lose what follows the
// first frame, readable or not.
TEST(GifAnimationCheck, DataAfterTheFirstFrameThatCannotBeReadCountsAsMore) {
    test_support::TempDir dir;
    for (const auto& damaged : test_support::gifs_damaged_after_the_first_frame()) {
        const fs::path path = dir.path() / "damaged.gif";
        test_support::write_bytes(path, damaged.bytes);
        EXPECT_TRUE(holds_gif_animation(path)) << damaged.name;
    }
}

TEST(GifAnimationCheck, WhatIsNoReadableGifIsNoAnimation) {
    test_support::TempDir dir;
    const auto two = small_gif(2);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut inside the first frame", {two.bytes.begin(), two.bytes.begin() + std::ptrdiff_t(two.first_frame_end - 3)}},
        {"no GIF at all", {'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        test_support::write_bytes(dir.path() / "x.gif", c.bytes);
        EXPECT_FALSE(holds_gif_animation(dir.path() / "x.gif")) << c.name;
    }
    EXPECT_FALSE(holds_gif_animation(dir.path() / "missing.gif"));
    EXPECT_FALSE(holds_gif_animation(dir.path())) << "a folder";
}

}  // namespace
}  // namespace kivo
