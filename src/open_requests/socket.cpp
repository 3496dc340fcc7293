/*
 * Wraps the Unix-domain socket calls that both ends of the hand-off build on. connect_to takes its
 * address from socket_address and bounds its wait with set_timeout; peer_uid and send_all then
 * work on a connected descriptor. The functions share no state but errno.
 */
#include "open_requests/socket.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "open_requests/exchange.hpp"

namespace kivo::open_requests {

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The closing NUL needs a byte too: with Linux's 108-byte sun_path, 107 bytes still fit and
    // 108 do not.
    if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// A Unix socket's connect waits (for room in a full backlog) only as long as
// the send time-out allows.
UniqueFd connect_to(const std::filesystem::path& socket, int* error) {
    // Saves errno while the descriptor is still open, as closing it could change the value.
    const auto failed = [&] {
        if (error) *error = errno;
        return UniqueFd();
    };
    const auto address = socket_address(socket);
    if (!address) {
        errno = ENAMETOOLONG;
        return failed();
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return failed();
    set_timeout(fd.get(), SO_SNDTIMEO, kConnectTimeout);
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return failed();
    // Zero lifts the limit, so it does not carry over to later sends.
    set_timeout(fd.get(), SO_SNDTIMEO, std::chrono::milliseconds(0));
    return fd;
}

std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A short answer would leave zeros behind, and uid 0 is root.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool send_all(int fd, std::string_view bytes) {
    // send may take only part: if 4 of 10 bytes go, the next round offers the other 6.
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace kivo::open_requests
