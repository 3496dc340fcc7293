#pragma once
// Wakes the UI from a worker without knowing the GUI shell: the shell's
// context hands one out. A default-constructed waker wakes nothing.

#include <chrono>
#include <functional>
#include <utility>

namespace kivo {

class Waker {
public:
    // Asks for the next UI frame no later than the given delay from now.
    using WakeAfter = std::function<void(std::chrono::milliseconds)>;

    Waker() = default;
    explicit Waker(WakeAfter wake_after) : wake_after_(std::move(wake_after)) {}

    // Another UI frame as soon as possible.
    void wake() const { wake_after(std::chrono::milliseconds::zero()); }
    // Another UI frame no later than `delay` from now; an earlier request wins.
    void wake_after(std::chrono::milliseconds delay) const {
        if (wake_after_) wake_after_(delay);
    }

    // False for the waker that wakes nothing.
    explicit operator bool() const { return static_cast<bool>(wake_after_); }

private:
    WakeAfter wake_after_;
};

}  // namespace kivo
