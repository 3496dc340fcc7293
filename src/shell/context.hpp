#pragma once
// The GUI shell's context handle: cheap to copy and safe to use from any
// thread. Other threads use it to wake the frame loop.

#include <chrono>
#include <memory>

#include "core/waker.hpp"

namespace kivo::shell {

namespace detail {
struct ContextState;
}

class Context {
public:
    // A context not attached to any window: requests are remembered but wake
    // nothing (tests and code that runs before the window exists). The frame
    // loop adopts it when it is handed to run().
    Context();
    explicit Context(std::shared_ptr<detail::ContextState> state);

    // Another frame as soon as possible.
    void request_repaint() const;
    // Another frame no later than `delay` from now; an earlier request wins.
    void request_repaint_after(std::chrono::steady_clock::duration delay) const;

    // A waker for workers that must not include the shell; it holds this
    // context's state, so it stays valid after the handle is gone.
    Waker waker() const;

    // Ends the frame loop after the current frame, as a closed main window
    // would, but without the chance to cancel it (used for SIGTERM/SIGINT).
    void request_quit() const;

    // How many repaint requests arrived since the last call (tests).
    unsigned take_repaint_count() const;

    const std::shared_ptr<detail::ContextState>& state() const { return state_; }

private:
    std::shared_ptr<detail::ContextState> state_;
};

}  // namespace kivo::shell
