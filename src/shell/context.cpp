/*
 * Turns repaint and quit requests from different threads into one shared schedule. A request
 * updates the earliest due time or the quit flag under the state's mutex, releases it, then wakes
 * the loop through a callback guarded by a second mutex. The loop's side reads the same state to
 * learn how long it may sleep, and clears a request only once it is due.
 */
#include "shell/context.hpp"

#include "shell/context_state.hpp"

namespace kivo::shell {

namespace detail {

std::optional<ContextState::Clock::duration> ContextState::time_until_repaint(Clock::time_point now) {
    std::lock_guard lock(mutex);
    // Quit cuts the sleep to zero even when no frame was asked for, so the loop gets to see the
    // flag.
    if (quit) return Clock::duration::zero();
    if (!next_repaint) return std::nullopt;
    if (*next_repaint <= now) return Clock::duration::zero();
    return *next_repaint - now;
}

bool ContextState::take_due_repaint(Clock::time_point now) {
    std::lock_guard lock(mutex);
    if (!next_repaint || *next_repaint > now) return false;
    next_repaint.reset();
    return true;
}

void ContextState::set_waker(std::function<void()> waker) {
    std::lock_guard lock(wake_mutex);
    // The calling thread is recorded as the loop's own, so the loop has to install its waker
    // itself.
    loop_thread = waker ? std::this_thread::get_id() : std::thread::id();
    wake = std::move(waker);
}

void ContextState::wake_loop() {
    std::lock_guard lock(wake_mutex);
    // Calling under the lock makes set_waker wait for a wake in progress: a replaced waker is no
    // longer running once it returns.
    if (wake && std::this_thread::get_id() != loop_thread) wake();
}

bool ContextState::quit_requested() {
    std::lock_guard lock(mutex);
    return quit;
}

}  // namespace detail

namespace {

// Records the request and wakes the loop, so that it recomputes how long to sleep.
void schedule(detail::ContextState& state, detail::ContextState::Clock::time_point when) {
    {
        std::lock_guard lock(state.mutex);
        ++state.repaint_count;
        if (!state.next_repaint || when < *state.next_repaint) state.next_repaint = when;
    }
    state.wake_loop();
}

}  // namespace

Context::Context() : state_(std::make_shared<detail::ContextState>()) {}

Context::Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}

void Context::request_repaint() const { schedule(*state_, detail::ContextState::Clock::now()); }

void Context::request_repaint_after(std::chrono::steady_clock::duration delay) const {
    if (delay < std::chrono::steady_clock::duration::zero()) delay = {};
    schedule(*state_, detail::ContextState::Clock::now() + delay);
}

Waker Context::waker() const {
    return Waker([ctx = *this](std::chrono::milliseconds delay) { ctx.request_repaint_after(delay); });
}

void Context::request_quit() const {
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
    }
    state_->wake_loop();
}

unsigned Context::take_repaint_count() const {
    std::lock_guard lock(state_->mutex);
    unsigned n = state_->repaint_count;
    state_->repaint_count = 0;
    return n;
}

}  // namespace kivo::shell
