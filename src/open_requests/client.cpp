#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "core/utf8.hpp"
#include "open_requests/exchange.hpp"
#include "open_requests/open_requests.hpp"
#include "open_requests/socket.hpp"

namespace kivo::open_requests {

namespace {

// The reply up to the server's close, at most kMaxReplyBytes; none on an
// error or a silence longer than the receive time-out.
std::optional<std::string> read_reply(int fd) {
    std::string reply(kMaxReplyBytes, '\0');
    std::size_t size = 0;
    while (size < kMaxReplyBytes) {
        const ssize_t n = ::recv(fd, reply.data() + size, kMaxReplyBytes - size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    reply.resize(size);
    return reply;
}

}  // namespace

bool hand_off_at(const std::filesystem::path& socket, const std::filesystem::path& file) {
    // The path goes as its bytes: a name that is not UTF-8 still names the file.
    const std::string& path = file.native();
    UniqueFd fd = connect_to(socket);
    // Only an instance of the same user hears which file is being opened.
    if (!fd || peer_uid(fd.get()) != ::geteuid()) return false;
    set_timeout(fd.get(), SO_RCVTIMEO, kReplyTimeout);
    std::string request(kRequestHeader);
    request += path;
    if (!send_all(fd.get(), request)) return false;
    if (::shutdown(fd.get(), SHUT_WR) != 0) return false;
    const auto reply = read_reply(fd.get());
    return reply && is_utf8(*reply) && *reply == kTakenReply;
}

bool hand_off(const std::filesystem::path& absolute_path) {
    const auto socket = socket_path();
    return socket && hand_off_at(*socket, absolute_path);
}

}  // namespace kivo::open_requests
