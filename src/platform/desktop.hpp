#pragma once
// The desktop-services thread: GTK is not thread-safe, so every GTK, GIO and
// D-Bus call of the program runs on this one thread.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace kivo::platform {

class DesktopThread {
public:
    // Runs `fn` on the desktop thread later; returns at once.
    virtual void run(std::function<void()> fn) = 0;

    // Runs `fn` on the desktop thread and waits for its result. Called on the
    // desktop thread itself it runs `fn` directly.
    template <typename Fn>
    auto call(Fn fn) -> std::invoke_result_t<Fn> {
        using R = std::invoke_result_t<Fn>;
        if (on_desktop_thread()) return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto result = task->get_future();
        run([task] { (*task)(); });
        return result.get();
    }

    virtual bool on_desktop_thread() const = 0;
    // False when GTK could not start (no display): services then fail cleanly.
    virtual bool available() const = 0;

    virtual ~DesktopThread() = default;
};

// Starts the thread the first time (GTK initialised on it) and returns it.
DesktopThread& desktop();

}  // namespace kivo::platform
