#pragma once
// The frame loop's sleep and the wake other threads end it with. Internal to
// the shell.
//
// A wake is an eventfd that stays readable from the wake until the loop
// takes it. The loop takes it before it reads what is due, then sleeps on it
// beside the window system's connection: a wake from any moment between the
// two, or during the sleep, ends the sleep at once. No wake is lost, so an
// idle loop sleeps without a timeout.

#include <chrono>
#include <optional>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::shell {

class LoopWake {
public:
    static Result<LoopWake> create();

    // Any thread.
    void wake() const;
    // The loop, before it reads its schedule: wakes until now are taken, the
    // ones from now on end its next sleep.
    void take() const;

    enum class Woken { Connection, Wake, Timeout, Interrupted };
    // Sleeps until `connection` has something to read, a wake not yet taken,
    // or `limit` has passed (none: no limit), and says which came.
    Woken sleep(int connection, std::optional<std::chrono::nanoseconds> limit) const;

private:
    explicit LoopWake(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace kivo::shell
