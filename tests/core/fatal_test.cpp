/*
 * Checks the report, the exit status 101 and the replaceable hook of a fatal error. Cases that end
 * the process run in a child as death tests; the others call hooks directly with a FatalInfo made
 * by hand, so nothing ends.
 */
#include "core/fatal.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace kivo {
namespace {

class FatalDeath : public ::testing::Test {
protected:
    // This style runs the test binary afresh for the child instead of only forking, which matters
    // once threads are involved.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalDeath, MainThreadEndsWithStatus101AfterTheDefaultReport) {
    EXPECT_EXIT(
        {
            mark_main_thread();
            KIVO_CHECK(false, "index 4 out of range");
        },
        ::testing::ExitedWithCode(101),
        "thread 'main' panicked at .*fatal_test\\.cpp:[0-9]+:[0-9]+:\nindex 4 out of range\n");
}

TEST_F(FatalDeath, ThreadNotStartedBySpawnEndsTheProcessToo) {
    EXPECT_EXIT(
        {
            std::thread([] { fatal("lost worker"); }).join();
        },
        ::testing::ExitedWithCode(101), "thread 'unnamed' panicked at .*\nlost worker");
}

TEST_F(FatalDeath, FatalErrorInsideTheHookAborts) {
    // The hook is set in the child alone, so the test process keeps its own.
    EXPECT_DEATH(
        {
            set_fatal_hook([](const FatalInfo&) { fatal("again"); });
            fatal("first");
        },
        "fatal error while handling a fatal error");
}

TEST(FatalHook, TakeReturnsTheInstalledHookAndLeavesTheDefault) {
    // Kept to be put back at the end, since the hook is shared by the whole process.
    FatalHook original = take_fatal_hook();
    std::vector<std::string> calls;
    set_fatal_hook([&](const FatalInfo& info) { calls.push_back("mine: " + info.message); });
    FatalHook taken = take_fatal_hook();
    taken(FatalInfo{"f.cpp", 1, 2, "hello", "main"});
    EXPECT_EQ(calls, std::vector<std::string>{"mine: hello"});

    // A hook that wraps the one it took, as the crash report does.
    set_fatal_hook([&, inner = taken](const FatalInfo& info) {
        calls.push_back("outer");
        inner(info);
    });
    // Taken out before it is called, so no hook that refers to the local calls stays installed.
    take_fatal_hook()(FatalInfo{"f.cpp", 1, 2, "again", "main"});
    EXPECT_EQ(calls, (std::vector<std::string>{"mine: hello", "outer", "mine: again"}));
    set_fatal_hook(std::move(original));
}

TEST(FatalHook, DefaultReportLeavesOutTheColonWithoutMessage) {
    ::testing::internal::CaptureStderr();
    // With an empty message the line ends after the column, with no second line.
    default_fatal_hook(FatalInfo{"src/x.cpp", 10, 5, "", "worker"});
    default_fatal_hook(FatalInfo{"src/x.cpp", 11, 7, "bad", "main"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thread 'worker' panicked at src/x.cpp:10:5\n"
              "thread 'main' panicked at src/x.cpp:11:7:\nbad\n");
}

}  // namespace
}  // namespace kivo
