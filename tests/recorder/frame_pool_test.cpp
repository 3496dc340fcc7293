// The recording's frame buffers: handed back by dropped frames, taken again
// by the capture thread.

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "recorder/captured_frame.hpp"

namespace kivo::recorder {
namespace {

TEST(FramePool, HandsBackTheSameMemoryAndKeepsNoMoreThanItsRoom) {
    auto pool = std::make_shared<FramePool>(2);
    RgbaImage first = pool->take(64, 32);
    ASSERT_EQ(first.pixels.size(), 64u * 32 * 4);
    const std::uint8_t* memory = first.pixels.data();
    pool->give_back(std::move(first.pixels));
    const RgbaImage again = pool->take(64, 32);
    EXPECT_EQ(again.pixels.data(), memory);
    EXPECT_EQ(again.width, 64u);
    EXPECT_EQ(again.height, 32u);
    for (int i = 0; i < 4; ++i) pool->give_back(std::vector<std::uint8_t>(16));
    EXPECT_EQ(pool->kept(), 2u);
    pool->give_back({});  // nothing to keep
    EXPECT_EQ(pool->kept(), 2u);
}

// Filled up front, the pool hands out only the buffers it made then, and
// never more of them than it keeps.
TEST(FramePool, FillingMakesTheBuffersEveryLaterTakeGoesRound) {
    auto pool = std::make_shared<FramePool>(3);
    pool->give_back(std::vector<std::uint8_t>(16));  // another size: let go
    pool->fill(64, 32, 5);
    ASSERT_EQ(pool->kept(), 3u);
    std::vector<const std::uint8_t*> filled;
    std::vector<RgbaImage> taken;
    for (int i = 0; i < 3; ++i) {
        taken.push_back(pool->take(64, 32));
        ASSERT_EQ(taken.back().pixels.size(), 64u * 32 * 4);
        filled.push_back(taken.back().pixels.data());
    }
    EXPECT_EQ(pool->kept(), 0u);
    std::sort(filled.begin(), filled.end());
    EXPECT_EQ(std::unique(filled.begin(), filled.end()), filled.end());
    // A recording's steady state: each frame comes back before another is taken.
    for (int round = 0; round < 10; ++round) {
        pool->give_back(std::move(taken[std::size_t(round % 3)].pixels));
        taken[std::size_t(round % 3)] = pool->take(64, 32);
        EXPECT_TRUE(std::binary_search(filled.begin(), filled.end(), taken[std::size_t(round % 3)].pixels.data()))
            << "round " << round;
    }
    // Filling again with the room already full makes nothing new.
    for (auto& t : taken) pool->give_back(std::move(t.pixels));
    pool->fill(64, 32, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::binary_search(filled.begin(), filled.end(), pool->take(64, 32).pixels.data()));
}

TEST(FramePool, AFrameGivesItsMemoryBackOnceWhenDroppedAndACopyKeepsItsOwn) {
    struct Case {
        const char* name;
        std::function<void(CapturedFrame&&)> use;
        std::size_t kept;
    };
    const Case cases[] = {
        {"dropped", [](CapturedFrame&& f) { CapturedFrame gone = std::move(f); }, 1},
        {"moved twice, then dropped",
         [](CapturedFrame&& f) {
             CapturedFrame a = std::move(f);
             CapturedFrame b;
             b = std::move(a);
         },
         1},
        {"overwritten by another frame",
         [](CapturedFrame&& f) {
             CapturedFrame a = std::move(f);
             a = CapturedFrame(RgbaImage::filled(2, 2), {});
         },
         1},
        {"copied: the copy is freed, the original comes back",
         [](CapturedFrame&& f) {
             CapturedFrame a = std::move(f);
             { const CapturedFrame copy = a; }
         },
         1},
        {"picture moved out by its user", [](CapturedFrame&& f) { RgbaImage taken = std::move(f.image); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pool = std::make_shared<FramePool>(4);
        {
            CapturedFrame frame(pool->take(8, 8), {}, pool);
            c.use(std::move(frame));
        }
        EXPECT_EQ(pool->kept(), c.kept);
    }
}

}  // namespace
}  // namespace kivo::recorder
