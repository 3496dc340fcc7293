#pragma once
// A bare client for the hand-off socket: sends exactly the given bytes.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::test_support {

inline int connect_unix(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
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

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Sends `request`, shuts down sending and returns the reply (none: the
// connection could not be made or the reply did not come).
inline std::optional<std::string> raw_request(const std::filesystem::path& socket, std::string_view request) {
    const int fd = connect_unix(socket);
    if (fd < 0) return std::nullopt;
    send_all(fd, request);
    ::shutdown(fd, SHUT_WR);
    auto reply = read_to_close(fd);
    ::close(fd);
    return reply;
}

}  // namespace kivo::test_support
