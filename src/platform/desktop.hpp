#pragma once
// The desktop-services thread: GTK is not thread-safe, so every GTK, GIO and
// D-Bus call of the program runs on this one thread.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "core/error.hpp"

namespace kivo::platform {

namespace detail {

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};

// What call() gives when the desktop services could not start: the error
// "desktop services are unavailable" for a Result, nothing for void, a
// default value otherwise.
template <typename R>
R unavailable_value() {
    if constexpr (IsResult<R>::value) {
        return fail("desktop services are unavailable");
    } else if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

}  // namespace detail

class DesktopThread {
public:
    // Runs `fn` on the desktop thread later; returns at once. Tasks run in the
    // order they were given. Nothing runs when the services are unavailable.
    virtual void run(std::function<void()> fn) = 0;

    // Runs `fn` on the desktop thread and waits for its result. Called on the
    // desktop thread itself it runs `fn` directly. When the services are
    // unavailable, or once they have stopped, `fn` does not run (see
    // detail::unavailable_value).
    template <typename Fn>
    auto call(Fn fn) -> std::invoke_result_t<Fn> {
        using R = std::invoke_result_t<Fn>;
        if (on_desktop_thread()) return fn();
        if (!available()) return detail::unavailable_value<R>();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto result = task->get_future();
        // The task lives in the queue only: a dropped one breaks its promise.
        run([task = std::move(task)] { (*task)(); });
        try {
            return result.get();
        } catch (const std::future_error&) {
            // Dropped unrun: the thread stopped while the call waited.
            return detail::unavailable_value<R>();
        }
    }

    virtual bool on_desktop_thread() const = 0;
    // False when GTK could not start (no display): services then fail cleanly.
    virtual bool available() const = 0;

    virtual ~DesktopThread() = default;
};

// Starts the thread the first time (GTK is initialised on it) and returns
// it. GTK starts beside the caller: available() and call() wait until it is
// known whether it started, run() never waits.
DesktopThread& desktop();
// Starts the thread without waiting for anything (start-up, beside the window).
void start_desktop();

// Ends the desktop thread before the process's exit handlers run, which
// free what GTK still uses: waits for GTK's start when it is under way, ends
// its main loop and joins the thread. Tasks not yet run are dropped and
// later ones never run. True when the thread has ended (or never started);
// false when it is still busy after `patience` (a dialog still open, a call
// that does not return), and the caller must then end the process without
// running the exit handlers.
bool stop_desktop(std::chrono::milliseconds patience);

}  // namespace kivo::platform
