/*
 * Starts Xvfb with the writing end of a pipe as its descriptor 3 and counts the start as a success
 * only once a display number has come back through it. The pipe serves the start alone: both ends
 * are closed by the time start() returns. From then on the server is held through its
 * ChildProcess, which kills it on destruction unless it was detached first.
 */
#include "test_support/private_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "core/unique_fd.hpp"

namespace kivo::test_support {

namespace {

constexpr int kStartMilliseconds = 30000;

// The line the server writes to its -displayfd pipe: the display number.
std::string read_display_number(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, kStartMilliseconds) > 0) {
        char buffer[16];
        const auto n = ::read(fd, buffer, sizeof buffer);
        // End of file arrives once no writing end is left, so a server that dies early ends the
        // wait without using up the timeout.
        if (n <= 0) break;
        number.append(buffer, std::size_t(n));
    }
    const auto end = number.find('\n');
    // A number without its newline may be cut short, as "1" out of "12\n", so it is dropped.
    return end == std::string::npos ? std::string() : number.substr(0, end);
}

}  // namespace

bool PrivateXvfb::start(const XvfbOptions& options, std::string* error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = "pipe failed";
        return false;
    }
    const UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    SpawnOptions spawn;
    spawn.argv = {"Xvfb", "-displayfd", "3", options.end_with_last_client ? "-terminate" : "-noreset",
                  "-screen", "0", options.screen, "-nolisten", "tcp"};
    spawn.argv.insert(spawn.argv.end(), options.extra_arguments.begin(), options.extra_arguments.end());
    if (!options.log_file.empty()) spawn.error = options.log_file;
    spawn.pass_fd = write_end.get();
    spawn.child_fd = 3;
    server_ = ChildProcess::start(spawn, error);
    write_end = UniqueFd();  // the child holds the only writing end now
    if (server_.pid() < 0) return false;

    const std::string number = read_display_number(read_end.get());
    if (number.empty()) {
        // The process may still be running without having reported a number; it is ended here so
        // that a failed start leaves nothing behind.
        server_.kill_group();
        if (error) *error = "Xvfb did not start: " + (options.log_file.empty() ? "" : read_text(options.log_file));
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool start_private_display(const std::string& screen) {
    ::setenv("NO_AT_BRIDGE", "1", 1);
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    PrivateXvfb server;
    if (!server.start({.screen = screen, .end_with_last_client = true})) return false;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    // Without this, the destructor of `server` would kill the server on return.
    server.detach();
    return true;
}

}  // namespace kivo::test_support
