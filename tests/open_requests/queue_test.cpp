#include <gtest/gtest.h>

#include "open_requests/open_requests.hpp"

namespace kivo::open_requests {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The context slot is filled once per process, so the whole story is one test.
TEST(OpenRequestQueue, WakesTheFirstContextItWasGiven) {
    take_all();
    push("/tmp/early.png");  // before any context: wakes nobody

    shell::Context first, second;
    set_context(first);
    EXPECT_EQ(first.take_repaint_count(), 1u) << "paths were waiting";

    set_context(second);  // ignored as a slot, but still woken for waiting paths
    EXPECT_EQ(second.take_repaint_count(), 1u);

    push("/tmp/late.png");
    EXPECT_EQ(first.take_repaint_count(), 1u);
    EXPECT_EQ(second.take_repaint_count(), 0u);

    EXPECT_EQ(take_all(), (Paths{"/tmp/early.png", "/tmp/late.png"}));
    EXPECT_EQ(take_all(), Paths{});

    set_context(second);  // nothing waiting: no repaint
    EXPECT_EQ(second.take_repaint_count(), 0u);
}

}  // namespace
}  // namespace kivo::open_requests
