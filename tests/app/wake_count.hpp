#pragma once
// A waker that counts how often the frame loop was asked to wake.

#include <chrono>
#include <memory>
#include <utility>

#include "core/waker.hpp"

namespace kivo::app {

// Counts the wake-ups of the frame loop.
struct WakeCount {
    std::shared_ptr<int> count = std::make_shared<int>(0);
    Waker waker() const {
        return Waker([count = count](std::chrono::milliseconds) { ++*count; });
    }
    int take() const { return std::exchange(*count, 0); }
};

}  // namespace kivo::app
