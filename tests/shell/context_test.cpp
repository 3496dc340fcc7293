/*
 * Checks how Context, its copies and its Waker work on one shared ContextState, which counts
 * repaint requests, holds when the next frame is due and calls a waker to rouse the loop. The
 * test's own thread plays the loop, and short-lived threads play the outside callers. The time is
 * passed in as an argument, so delays of several seconds are checked without waiting for them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "shell/context.hpp"
#include "shell/context_state.hpp"

namespace kivo::shell {
namespace {

using namespace std::chrono_literals;
using Clock = detail::ContextState::Clock;

TEST(Context, RequestsFromAnotherThreadAreCountedAndWakeTheLoop) {
    Context ctx;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    // The waker runs on the thread that makes the request, so the counter is guarded by a mutex.
    ctx.state()->set_waker([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    });

    std::thread worker([copy = ctx] {
        for (int i = 0; i < 5; ++i) copy.request_repaint();
    });
    worker.join();

    std::unique_lock lock(mutex);
    // If all five wakes have already happened, the predicate holds and this returns at once; the
    // ten seconds only limit a failing run.
    ASSERT_TRUE(woken.wait_for(lock, 10s, [&] { return wakes == 5; }));
    lock.unlock();
    // Taking the count resets it. The five requests are counted one by one but make a single frame
    // due: the first take_due_repaint gets it, the second finds nothing, and no wait is left.
    EXPECT_EQ(ctx.take_repaint_count(), 5u);
    EXPECT_EQ(ctx.take_repaint_count(), 0u);
    EXPECT_EQ(ctx.state()->time_until_repaint(Clock::now()), Clock::duration::zero());
    EXPECT_TRUE(ctx.state()->take_due_repaint(Clock::now()));
    EXPECT_FALSE(ctx.state()->take_due_repaint(Clock::now()));
    EXPECT_EQ(ctx.state()->time_until_repaint(Clock::now()), std::nullopt);
}

TEST(Context, TheLoopsOwnRequestsDoNotWakeItAndWakingHoldsNoScheduleLock) {
    Context ctx;
    std::atomic<int> wakes = 0;
    std::atomic<bool> schedule_free = true;
    ctx.state()->set_waker([&] {
        // The loop may read its schedule while another thread is waking it.
        if (ctx.state()->mutex.try_lock()) {
            ctx.state()->mutex.unlock();
        } else {
            schedule_free = false;
        }
        ++wakes;
    });
    ctx.request_repaint_after(30ms);  // from the loop's own thread
    EXPECT_EQ(wakes.load(), 0);
    std::thread([copy = ctx] { copy.request_repaint(); }).join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(schedule_free);
    // Both requests count, although only the one from the other thread called the waker.
    EXPECT_EQ(ctx.take_repaint_count(), 2u);
}

TEST(Context, TheEarliestDelayedRequestWins) {
    Context ctx;
    ctx.request_repaint_after(10s);
    ctx.request_repaint_after(2s);
    ctx.request_repaint_after(5s);
    // Read after the requests, so slightly less than two seconds remain. The lower bound of one
    // second leaves room for a slow machine.
    const auto now = Clock::now();
    auto wait = ctx.state()->time_until_repaint(now);
    ASSERT_TRUE(wait.has_value());
    EXPECT_GT(*wait, 1s);
    EXPECT_LE(*wait, 2s);
    EXPECT_FALSE(ctx.state()->take_due_repaint(now));
    // The request was made before now was read, so one millisecond past its two seconds is
    // certainly due.
    EXPECT_TRUE(ctx.state()->take_due_repaint(now + 2s + 1ms));
}

TEST(Context, ItsWakerOutlivesTheHandleAndSchedulesFrames) {
    Waker waker;
    EXPECT_FALSE(waker);
    waker.wake();  // wakes nothing, and does not fail

    // Holding the state here lets the test look at the schedule after the Context is gone.
    std::shared_ptr<detail::ContextState> state;
    {
        Context ctx;
        state = ctx.state();
        waker = ctx.waker();
    }
    ASSERT_TRUE(waker);
    std::thread([copy = waker] { copy.wake_after(3s); }).join();
    const auto now = Clock::now();
    auto wait = state->time_until_repaint(now);
    ASSERT_TRUE(wait.has_value());
    EXPECT_GT(*wait, 2s);
    EXPECT_LE(*wait, 3s);

    // An immediate wake overrides the three-second one still pending, so a frame is due right
    // away.
    waker.wake();
    EXPECT_TRUE(state->take_due_repaint(Clock::now()));
    // A new Context built on the same state sees both wakes. The call on the empty Waker at the
    // start left no trace in the count.
    EXPECT_EQ(Context(state).take_repaint_count(), 2u);
}

TEST(Context, RequestsMadeBeforeTheLoopAreKept) {
    Context ctx;
    ctx.request_repaint();  // nothing to wake yet
    int wakes = 0;
    // Setting a waker does not call it for earlier requests; the loop finds them in its schedule
    // instead.
    ctx.state()->set_waker([&] { ++wakes; });
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(ctx.state()->take_due_repaint(Clock::now()));
}

TEST(Context, QuitWakesAndMakesTheLoopRunNow) {
    Context ctx;
    std::atomic<int> wakes = 0;
    ctx.state()->set_waker([&] { ++wakes; });
    std::thread([copy = ctx] { copy.request_quit(); }).join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(ctx.state()->quit_requested());
    // No repaint was asked for, yet the wait is zero: the quit request alone keeps the loop from
    // sleeping.
    EXPECT_EQ(ctx.state()->time_until_repaint(Clock::now()), Clock::duration::zero());
}

TEST(Context, NoWakeAfterTheLoopHasGone) {
    Context ctx;
    int wakes = 0;
    ctx.state()->set_waker([&] { ++wakes; });
    ctx.state()->set_waker(nullptr);
    ctx.request_repaint();
    EXPECT_EQ(wakes, 0);
}

}  // namespace
}  // namespace kivo::shell
