#pragma once
// A bare client for the hand-off socket: sends exactly the given bytes.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "open_requests/socket.hpp"

namespace kivo::test_support {

inline int connect_unix(const std::filesystem::path& path) {
    const auto address = open_requests::socket_address(path);
    if (!address) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return -1;
    }
    open_requests::set_timeout(fd, SO_RCVTIMEO, std::chrono::seconds(10));
    return fd;
}

// Everything the peer sends until it closes (a reset counts as a close: a
// peer that closes without reading everything resets); none on a time-out.
inline std::optional<std::string> read_to_close(int fd) {
    std::string out;
    char buf[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == ECONNRESET) return out;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Sends `request`, shuts down sending and returns the reply (none: the
// connection could not be made or the reply did not come).
inline std::optional<std::string> raw_request(const std::filesystem::path& socket, std::string_view request) {
    const int fd = connect_unix(socket);
    if (fd < 0) return std::nullopt;
    open_requests::send_all(fd, request);
    ::shutdown(fd, SHUT_WR);
    auto reply = read_to_close(fd);
    ::close(fd);
    return reply;
}

}  // namespace kivo::test_support
