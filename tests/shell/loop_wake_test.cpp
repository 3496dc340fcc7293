// The frame loop's sleep: a wake from another thread ends it whenever it
// comes after the loop took the earlier ones, the window system's connection
// ends it, and nothing else does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shell/loop_wake.hpp"

namespace kivo::shell {
namespace {

using namespace std::chrono_literals;
using Woken = LoopWake::Woken;

// A pipe standing in for the window system's connection.
struct Connection {
    int fds[2] = {-1, -1};
    Connection() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Connection() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int read_end() const { return fds[0]; }
    void send() const { ASSERT_EQ(::write(fds[1], "e", 1), 1); }
};

// The longest a test's sleep may take before it counts as never woken; a
// wake that is seen ends it long before.
constexpr auto kNever = std::chrono::nanoseconds(60s);

TEST(LoopWake, AWakeBetweenTakingAndSleepingEndsTheSleep) {
    auto wake = LoopWake::create();
    ASSERT_TRUE(wake) << wake.error().full();
    Connection connection;
    // The loop takes the earlier wakes and reads nothing due; another thread
    // wakes it before it sleeps.
    wake->take();
    std::thread([&] { wake->wake(); }).join();
    EXPECT_EQ(wake->sleep(connection.read_end(), std::nullopt), Woken::Wake);
}

TEST(LoopWake, AWakeDuringTheSleepEndsIt) {
    auto wake = LoopWake::create();
    ASSERT_TRUE(wake) << wake.error().full();
    Connection connection;
    wake->take();
    std::thread waker([&] { wake->wake(); });
    EXPECT_EQ(wake->sleep(connection.read_end(), kNever), Woken::Wake);
    waker.join();
}

TEST(LoopWake, TakenWakesEndNoLaterSleep) {
    auto wake = LoopWake::create();
    ASSERT_TRUE(wake) << wake.error().full();
    Connection connection;
    // Several wakes before the loop read its schedule: all seen by that reading.
    for (int i = 0; i < 3; ++i) wake->wake();
    wake->take();
    EXPECT_EQ(wake->sleep(connection.read_end(), 0ns), Woken::Timeout);
    // Taking when nothing woke leaves the wake ready for the next one.
    wake->take();
    wake->wake();
    EXPECT_EQ(wake->sleep(connection.read_end(), kNever), Woken::Wake);
}

TEST(LoopWake, TheConnectionEndsTheSleep) {
    auto wake = LoopWake::create();
    ASSERT_TRUE(wake) << wake.error().full();
    Connection connection;
    wake->take();
    connection.send();
    EXPECT_EQ(wake->sleep(connection.read_end(), kNever), Woken::Connection);
}

}  // namespace
}  // namespace kivo::shell
