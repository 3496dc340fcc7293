#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "open_requests/open_requests.hpp"

namespace kivo::open_requests {
namespace {

using Paths = std::vector<std::filesystem::path>;

// A waker that counts its wakes; the count is shared by its copies.
struct CountingWaker {
    std::shared_ptr<std::atomic<unsigned>> wakes = std::make_shared<std::atomic<unsigned>>(0);
    Waker waker() const {
        return Waker([wakes = wakes](std::chrono::milliseconds) { ++*wakes; });
    }
    unsigned take() const { return wakes->exchange(0); }
};

// The waker slot is filled once per process, so the whole story is one test.
TEST(OpenRequestQueue, WakesTheFirstWakerItWasGiven) {
    take_all();
    push("/tmp/early.png");  // before any waker: wakes nobody

    CountingWaker first, second;
    set_waker(first.waker());
    EXPECT_EQ(first.take(), 1u) << "paths were waiting";

    set_waker(second.waker());  // ignored as a slot, but still woken for waiting paths
    EXPECT_EQ(second.take(), 1u);

    push("/tmp/late.png");
    EXPECT_EQ(first.take(), 1u);
    EXPECT_EQ(second.take(), 0u);

    EXPECT_EQ(take_all(), (Paths{"/tmp/early.png", "/tmp/late.png"}));
    EXPECT_EQ(take_all(), Paths{});

    set_waker(second.waker());  // nothing waiting: no wake
    EXPECT_EQ(second.take(), 0u);
}

}  // namespace
}  // namespace kivo::open_requests
