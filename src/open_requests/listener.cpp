#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "core/utf8.hpp"
#include "open_requests/exchange.hpp"
#include "open_requests/open_requests.hpp"
#include "open_requests/socket.hpp"
#include "platform/folders.hpp"

namespace kivo::open_requests {

namespace fs = std::filesystem;

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string text_of(const fs::path& p) { return utf8_lossy(p.native()); }

// The newest instance takes the socket path over, so that later hand-offs
// reach it; an older instance keeps its listener but no longer gets requests.
// Anything at that path that is not a socket is left alone.
Result<void> take_over_socket_path(const fs::path& socket) {
    struct stat st;
    if (::lstat(socket.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fail(errno_error("checking " + text_of(socket), errno));
    }
    if (!S_ISSOCK(st.st_mode)) return fail("{} exists and is not a socket", text_of(socket));
    if (::unlink(socket.c_str()) != 0 && errno != ENOENT)
        return fail(errno_error("removing " + text_of(socket), errno));
    return {};
}

// The request up to the client's shut-down, all of it within kRequestDeadline.
Result<std::string> read_request(int fd) {
    const auto deadline = SteadyClock::now() + kRequestDeadline;
    std::string request(kMaxRequestBytes + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return fail("{}", std::strerror(errno));
        if (ready == 0) return fail("{}", std::strerror(ETIMEDOUT));
        const ssize_t n = ::recv(fd, request.data() + size, request.size() - size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return fail("{}", std::strerror(errno));
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
        if (size > kMaxRequestBytes) return fail("the request is longer than {} bytes", kMaxRequestBytes);
    }
    request.resize(size);
    return request;
}

Result<fs::path> answer(int fd) {
    auto request = read_request(fd);
    if (!request) return fail(std::move(request.error()));
    if (!is_utf8(*request)) return fail("stream did not contain valid UTF-8");
    auto path = parse_request(*request);
    if (!path) return path;
    set_timeout(fd, SO_SNDTIMEO, kRequestDeadline);
    if (!send_all(fd, kTakenReply)) return fail("{}", std::strerror(errno));
    return path;
}

}  // namespace

Result<UniqueFd> bind_listener(const fs::path& socket) {
    const auto address = socket_address(socket);
    if (!address) return fail("the socket path {} is too long", text_of(socket));
    if (auto made = platform::ensure_private_folder(socket.parent_path()); !made) return fail(std::move(made.error()));
    if (auto cleared = take_over_socket_path(socket); !cleared) return fail(std::move(cleared.error()));

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(errno_error("creating a socket", errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return fail(errno_error("binding " + text_of(socket), errno));
    ::chmod(socket.c_str(), 0600);
    if (::listen(fd.get(), 128) != 0) return fail(errno_error("listening on " + text_of(socket), errno));
    return fd;
}

bool serve_next(int listen_fd, uid_t owner) {
    UniqueFd fd(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) {
        if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) return false;
        // Out of descriptors or the like: let it pass instead of spinning.
        if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }
    const auto handoff = log::target("kivo::open_requests::handoff");
    if (const auto uid = peer_uid(fd.get()); uid != owner) {
        handoff->warn("refused a connection from another user ({})", uid ? std::to_string(*uid) : "unknown");
        return true;
    }
    auto path = answer(fd.get());
    fd = UniqueFd();  // the reply is on its way before the path is queued
    if (!path) {
        handoff->warn("a request to open a file was not understood: {}", path.error().text());
        return true;
    }
    push(std::move(*path));
    return true;
}

void serve_concurrently(int listen_fd, uid_t owner) {
    std::vector<JoinHandle<void>> servers;
    for (int i = 1; i < kServers; ++i)
        servers.push_back(spawn("open-requests", [listen_fd, owner] {
            while (serve_next(listen_fd, owner)) {
            }
        }));
    while (serve_next(listen_fd, owner)) {
    }
    for (auto& server : servers) (void)server.join();
}

void listen_forever(UniqueFd listener) { serve_concurrently(listener.get()); }

void start_listener() {
    const auto socket = socket_path();
    if (!socket) return;
    auto listener = bind_listener(*socket);
    if (!listener) {
        log::target("kivo")->warn("files opened while Kivo runs won't reach it: {}", listener.error().full());
        return;
    }
    spawn("open-requests", [fd = std::move(*listener)]() mutable { listen_forever(std::move(fd)); }).detach();
}

}  // namespace kivo::open_requests
