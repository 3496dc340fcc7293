#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "platform/desktop.hpp"
#include "platform/x11_display.hpp"

namespace kivo::platform {
namespace {

TEST(Desktop, CallRunsOnTheDesktopThreadAndReturnsItsValue) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    DesktopThread& d = desktop();
    ASSERT_TRUE(d.available());
    EXPECT_FALSE(d.on_desktop_thread());

    std::thread::id caller = std::this_thread::get_id();
    auto [ran_there, id] = d.call([&] { return std::pair(d.on_desktop_thread(), std::this_thread::get_id()); });
    EXPECT_TRUE(ran_there);
    EXPECT_NE(id, caller);

    Result<int> result = d.call([]() -> Result<int> { return 42; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
    // From another thread of ours, and nested on the desktop thread itself (no deadlock).
    int nested = 0;
    std::thread([&] { nested = d.call([&] { return d.call([] { return 7; }) + 1; }); }).join();
    EXPECT_EQ(nested, 8);
}

TEST(Desktop, RunKeepsTheOrderOfEachCaller) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    DesktopThread& d = desktop();
    ASSERT_TRUE(d.available());
    std::vector<int> seen;  // touched on the desktop thread only
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&d, &seen, t] {
            for (int i = 0; i < 200; ++i) d.run([&seen, t, i] { seen.push_back(t * 1000 + i); });
        });
    for (auto& c : callers) c.join();
    std::vector<int> all = d.call([&] { return seen; });
    ASSERT_EQ(all.size(), 800u);
    std::vector<int> last(4, -1);
    for (int v : all) {
        const int t = v / 1000, i = v % 1000;
        EXPECT_EQ(i, last[t] + 1) << "caller " << t;
        last[t] = i;
    }
}

// Without a display GTK cannot start: nothing runs and calls come back at once.
TEST(DesktopDeathTest, WithoutADisplayServicesFailCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            DesktopThread& d = desktop();
            bool ran = false;
            d.run([&] { ran = true; });
            Result<int> r = d.call([]() -> Result<int> { return 1; });
            int plain = d.call([] { return 5; });
            d.call([&] { ran = true; });
            const bool ok = !d.available() && !ran && !r.has_value() &&
                            r.error().text() == "desktop services are unavailable" && plain == 0;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// GTK grabs the server while it starts, and Xlib holds a lock of its own
// while a new connection waits for the server: a connection opened while GTK
// starts must not leave the two waiting for each other. Each round is a fresh
// start of GTK raced by a stream of new connections, and must end.
TEST(DesktopDeathTest, ConnectionsOpenedWhileGtkStartsDoNotHangIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 10; ++round)
        EXPECT_EXIT(
            {
                ::alarm(20);  // a hang ends here, by a signal rather than an exit
                std::atomic<bool> up = false;
                start_desktop();
                desktop().run([&up] { up = true; });
                while (!up)
                    if (Display* d = x11::open_display()) XCloseDisplay(d);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "round " << round;
}

}  // namespace
}  // namespace kivo::platform
