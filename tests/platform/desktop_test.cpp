#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "platform/desktop.hpp"
#include "platform/x11_display.hpp"
#include "test_support/private_display.hpp"

namespace kivo::platform {
namespace {

// GTK starts once a process, on a display of the test's own.
class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ready_ = test_support::start_private_display(); }
    void SetUp() override { ASSERT_TRUE(display_ready_) << "Xvfb did not start"; }
    static inline bool display_ready_ = false;
};

TEST_F(Desktop, CallRunsOnTheDesktopThreadAndReturnsItsValue) {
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

TEST_F(Desktop, RunKeepsTheOrderOfEachCaller) {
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
// start of GTK raced by a stream of new connections, and must end. The
// stream floods the display, so every round has one of its own; a GTK that
// could not start ends the round at once instead of leaving it spinning.
TEST(DesktopDeathTest, ConnectionsOpenedWhileGtkStartsDoNotHangIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 10; ++round)
        EXPECT_EXIT(
            {
                ::alarm(20);  // a hang ends here, by a signal rather than an exit
                if (!test_support::start_private_display()) std::exit(5);
                // The server ends with its last client: this one outlives the
                // stream of connections that come and go before GTK's.
                Display* holder = XOpenDisplay(nullptr);
                if (!holder) std::exit(5);
                std::atomic<bool> up = false;
                std::atomic<bool> failed = false;
                start_desktop();
                desktop().run([&up] { up = true; });
                std::thread([&failed] { failed = !desktop().available(); }).detach();
                while (!up && !failed)
                    if (Display* d = x11::open_display()) XCloseDisplay(d);
                std::exit(up ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "")
            << "round " << round << " (5: no Xvfb, 4: GTK could not start)";
}

// Stopping ends GTK's loop and the thread whatever it is doing: before GTK is
// up, while tasks stream in, or long after. Afterwards nothing runs and a
// call comes back at once with the "unavailable" answer.
TEST(DesktopDeathTest, StopEndsTheThreadAtAnyMoment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        bool wait_until_up;
        bool busy;
    } cases[] = {
        {"while GTK starts", false, false},
        {"once up", true, false},
        {"while tasks stream in", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                ::alarm(20);
                if (!test_support::start_private_display()) std::exit(5);
                start_desktop();
                if (c.wait_until_up && !desktop().available()) std::exit(4);
                std::atomic<bool> streaming = c.busy;
                std::thread stream([&streaming] {
                    while (streaming) desktop().run([] {});
                });
                const bool stopped = stop_desktop(std::chrono::seconds(10));
                streaming = false;
                stream.join();
                bool ran = false;
                desktop().run([&ran] { ran = true; });
                const Result<int> late = desktop().call([]() -> Result<int> { return 1; });
                std::exit(stopped && !ran && !late.has_value() ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
}

}  // namespace
}  // namespace kivo::platform
