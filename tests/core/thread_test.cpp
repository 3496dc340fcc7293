/*
 * Runs bodies on threads made by spawn() and checks what join() gives back: the body's value, or
 * an error when the body ended in a fatal error. The fixture records each report to the fatal
 * hook, so a test can compare the hook's view with the joined error. The remaining tests cover
 * thread names as the program and as the system see them.
 */
#include "core/thread.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// Keeps the crash hook of the process out of these tests' way.
class QuietHook : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = take_fatal_hook();
        // The hook holds a pointer to this fixture, so TearDown() must replace it before the
        // fixture is destroyed. Workers append to the list, and the tests read it only after
        // join().
        set_fatal_hook([this](const FatalInfo& info) { seen_.push_back(info); });
    }
    void TearDown() override { set_fatal_hook(std::move(previous_)); }

    FatalHook previous_;
    std::vector<FatalInfo> seen_;
};

TEST_F(QuietHook, ValueAndVoidBodiesJoinWithTheirResult) {
    auto value = spawn("adder", [] { return 2 + 3; });
    EXPECT_EQ(value.join().value(), 5);
    std::atomic<bool> ran = false;
    auto nothing = spawn("", [&] { ran = true; });
    EXPECT_TRUE(nothing.join().has_value());
    EXPECT_TRUE(ran);
}

TEST_F(QuietHook, FatalErrorInNamedWorkerComesBackFromJoin) {
    unsigned line = 0;
    auto handle = spawn("capture thread", [&]() -> int {
        // The check must stay on the very next line, or the expected number is wrong.
        line = __LINE__ + 1;
        KIVO_CHECK(1 + 1 == 3, "arithmetic broke");
        return 1;
    });
    auto result = handle.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "capture thread panicked");
    ASSERT_EQ(result.error().chain().size(), 2u);
    const std::string& report = result.error().chain()[1];
    EXPECT_TRUE(report.starts_with("panicked at " + std::string(__FILE__) + ":" + std::to_string(line) + ":"))
        << report;
    EXPECT_TRUE(report.ends_with(": arithmetic broke")) << report;
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].thread, "capture thread");
    EXPECT_EQ(seen_[0].line, line);
    EXPECT_EQ(seen_[0].message, "arithmetic broke");
}

TEST_F(QuietHook, UnnamedWorkerPanicsAsThreadWithoutMessage) {
    auto result = spawn("", [] { fatal(""); }).join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "thread panicked");
    EXPECT_TRUE(result.error().full().starts_with("thread panicked: panicked at "));
    // With an empty message the report ends in the digits of its position, without a trailing
    // colon.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(result.error().full().back())));
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].thread, "unnamed");
}

TEST_F(QuietHook, FinishedTurnsTrueOnceTheBodyIsDone) {
    std::atomic<bool> release = false;
    auto handle = spawn("waiter", [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Can't fail by timing: the body loops until release is set below.
    EXPECT_FALSE(handle.finished());
    release = true;
    while (!handle.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(handle.join().has_value());
}

TEST(ThreadName, ReportsMainGivenNameOrUnnamed) {
    EXPECT_EQ(spawn("open-requests", [] { return current_thread_name(); }).join().value(), "open-requests");
    EXPECT_EQ(spawn("", [] { return current_thread_name(); }).join().value(), "unnamed");
    // Marks the spawned thread, so the test's own thread keeps its name.
    EXPECT_EQ(spawn("", [] {
                  mark_main_thread();
                  return current_thread_name();
              }).join().value(),
              "main");
}

TEST(ThreadName, OsNameIsCutToFifteenBytes) {
    // Linux keeps 16 bytes for a thread name, including the closing zero, so 15 of these 21
    // characters remain.
    auto os_name = spawn("library-loader-thread", [] {
        char name[64] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return std::string(name);
    });
    EXPECT_EQ(os_name.join().value(), "library-loader-");
}

}  // namespace
}  // namespace kivo
