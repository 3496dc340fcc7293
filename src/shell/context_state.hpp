#pragma once
// What a Context handle shares with the frame loop. Internal to the shell.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kivo::shell::detail {

struct ContextState {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::optional<Clock::time_point> next_repaint;  // earliest requested frame
    unsigned repaint_count = 0;
    bool quit = false;

    // Wakes the frame loop from another thread; empty while no loop runs.
    // It has a mutex of its own and is called without `mutex` held: the loop
    // never waits for a waking thread to read its schedule.
    std::mutex wake_mutex;
    std::function<void()> wake;
    // The loop's own requests need no wake: it reads the schedule before it sleeps.
    std::thread::id loop_thread;
    void wake_loop();

    // The frame loop's side: how long it may sleep before the next frame
    // (zero when one is due now, none when nothing was asked for).
    std::optional<Clock::duration> time_until_repaint(Clock::time_point now);
    // Clears a request that is due; later ones stay.
    bool take_due_repaint(Clock::time_point now);
    void set_waker(std::function<void()> waker);
    bool quit_requested();
};

}  // namespace kivo::shell::detail
