#include "shell/loop_wake.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace kivo::shell {

Result<LoopWake> LoopWake::create() {
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd) return fail("could not make the frame loop's wake: {}", std::strerror(errno));
    return LoopWake(std::move(fd));
}

void LoopWake::wake() const {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and a full counter wakes as well.
    [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
}

void LoopWake::take() const {
    std::uint64_t count = 0;
    // Reading resets the counter; nothing to read means no wake came.
    [[maybe_unused]] const auto read = ::read(fd_.get(), &count, sizeof count);
}

LoopWake::Woken LoopWake::sleep(int connection, std::optional<std::chrono::nanoseconds> limit) const {
    pollfd fds[] = {{connection, POLLIN, 0}, {fd_.get(), POLLIN, 0}};
    timespec timeout{};
    if (limit) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*limit);
        timeout = {static_cast<time_t>(seconds.count()), static_cast<long>((*limit - seconds).count())};
    }
    const int ready = ::ppoll(fds, 2, limit ? &timeout : nullptr, nullptr);
    if (ready < 0) return Woken::Interrupted;
    if (ready == 0) return Woken::Timeout;
    return fds[1].revents != 0 ? Woken::Wake : Woken::Connection;
}

}  // namespace kivo::shell
