/*
 * Starts the server on a pipe and learns its display number from what it writes there. The number
 * becomes the display name once its whole line has arrived; otherwise the test fails with the
 * server's log.
 */
#include "xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo::e2e {

bool PrivateXvfb::start(const std::filesystem::path& log_file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    SpawnOptions options;
    options.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
    options.environment = environment_with({});
    options.stderr_file = log_file;
    options.pass_fd = fds[1];
    options.child_fd = 3;
    server_ = ChildProcess::spawn(options);
    ::close(fds[1]);

    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 30 seconds apply to each wait, not to the whole start. Our copy of the write end is
    // closed by now, so a server that exits early ends the loop through a read of 0 bytes.
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
        char buffer[16];
        const auto n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        ADD_FAILURE() << "Xvfb did not start: " << read_text(log_file);
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

}  // namespace kivo::e2e
