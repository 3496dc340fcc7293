// Large textures let go are kept for the next of their shape: the same
// texture comes back for the same shape only, small ones and the oldest
// beyond the limit are freed at once, and kept ones are freed in time.

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/texture_pool.hpp"

namespace kivo::shell {
namespace {

using namespace std::chrono_literals;

const TextureShape k4K{3840, 2160, false, true, false};
const TextureShape k4KServerOrder{3840, 2160, true, true, false};
const TextureShape kLarger{5760, 3240, false, true, false};

TEST(TexturePool, TheSameTextureComesBackForItsShapeOnly) {
    TexturePool pool;
    const auto now = TexturePool::Clock::now();
    EXPECT_TRUE(pool.keep(7, k4K, now).empty());
    struct Case {
        const char* name;
        TextureShape shape;
    };
    const Case others[] = {
        {"another size", kLarger},
        {"the server's order", k4KServerOrder},
        {"nearest filtering", {3840, 2160, false, false, false}},
        {"smaller copies", {3840, 2160, false, true, true}},
    };
    for (const Case& c : others) EXPECT_FALSE(pool.take(c.shape).has_value()) << c.name;
    EXPECT_EQ(pool.take(k4K), std::optional<std::uintptr_t>(7));
    EXPECT_FALSE(pool.take(k4K).has_value()) << "handed out once";
}

TEST(TexturePool, SmallOnesAndTheOldestBeyondTheLimitAreFreedAtOnce) {
    TexturePool pool;
    const auto now = TexturePool::Clock::now();
    EXPECT_EQ(pool.keep(1, {64, 64, false, true, false}, now), std::vector<std::uintptr_t>{1});
    EXPECT_TRUE(pool.keep(2, k4K, now).empty());
    EXPECT_TRUE(pool.keep(3, kLarger, now + 1s).empty());
    EXPECT_EQ(pool.keep(4, k4K, now + 2s), std::vector<std::uintptr_t>{2}) << "the oldest goes";
    EXPECT_EQ(pool.size(), TexturePool::kMost);
    EXPECT_EQ(pool.take(k4K), std::optional<std::uintptr_t>(4));
    EXPECT_EQ(pool.take(kLarger), std::optional<std::uintptr_t>(3));
}

TEST(TexturePool, KeptOnesAreFreedOnceTheyWaitedTooLong) {
    TexturePool pool;
    const auto now = TexturePool::Clock::now();
    (void)pool.keep(1, k4K, now);
    (void)pool.keep(2, kLarger, now + 5s);
    EXPECT_TRUE(pool.expired(now + TexturePool::kKeepFor - 1ms).empty());
    EXPECT_EQ(pool.expired(now + TexturePool::kKeepFor), std::vector<std::uintptr_t>{1});
    auto rest = pool.take_all();
    EXPECT_EQ(rest, std::vector<std::uintptr_t>{2});
    EXPECT_EQ(pool.size(), 0u);
}

}  // namespace
}  // namespace kivo::shell
