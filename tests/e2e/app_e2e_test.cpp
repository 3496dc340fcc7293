#include <gtest/gtest.h>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

TEST_F(KivoTest, ClosingTheMainWindowHidesItAndKivoKeepsRunning) {
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    save_screenshot("started");

    x11().request_close(window->id);
    EXPECT_TRUE(test_support::wait_until([&] { return !x11().viewable(window->id); })) << "the window stays shown";
    EXPECT_GT(kivo_pid(std::chrono::seconds(1)), 0) << "kivo ended instead of hiding";
    save_screenshot("closed");

    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
