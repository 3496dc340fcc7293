#pragma once
// Time as the program reads it. Code that waits or stamps takes a Clock so
// that tests can move time by hand.

#include <chrono>
#include <memory>
#include <mutex>

namespace kivo {

class Clock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    virtual WallTime wall_now() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    WallTime wall_now() const override { return std::chrono::system_clock::now(); }
};

// A clock that only moves when told to.
class FakeClock final : public Clock {
public:
    explicit FakeClock(WallTime wall = WallTime{}) : wall_(wall) {}
    Instant now() const override {
        std::lock_guard lock(mutex_);
        return instant_;
    }
    WallTime wall_now() const override {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    void advance(std::chrono::nanoseconds d) {
        std::lock_guard lock(mutex_);
        instant_ += d;
        wall_ += std::chrono::duration_cast<WallTime::duration>(d);
    }

private:
    mutable std::mutex mutex_;
    Instant instant_{};
    WallTime wall_;
};

// The process-wide clock: the system clock unless a test put another in place.
const Clock& clock();
void set_clock(std::shared_ptr<const Clock> c);  // nullptr restores the system clock

}  // namespace kivo
