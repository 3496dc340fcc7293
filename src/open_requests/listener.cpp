#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// Clears the way for a new listener at `socket`. A socket there that an
// instance still answers on stays: replacing it would leave that instance
// unreachable while it runs. One that refuses connections is left over from
// an instance that has ended and goes. Anything that is not a socket stays.
Result<void> clear_stale_socket(const fs::path& socket) {
    struct stat st;
    if (::lstat(socket.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fail(errno_error("checking " + text_of(socket), errno));
    }
    if (!S_ISSOCK(st.st_mode)) return fail("{} exists and is not a socket", text_of(socket));
    int error = 0;
    if (connect_to(socket, &error)) return fail("another Kivo answers on {}", text_of(socket));
    if (error != ECONNREFUSED && error != ENOENT)
        return fail(errno_error("checking whether another Kivo answers on " + text_of(socket), error));
    if (::unlink(socket.c_str()) != 0 && errno != ENOENT)
        return fail(errno_error("removing " + text_of(socket), errno));
    return {};
}

// Held from the check of the socket path until the new listener answers, so
// that two instances starting together never remove each other's socket.
Result<UniqueFd> lock_socket_path(const fs::path& socket) {
    fs::path lock_path = socket;
    lock_path += ".lock";
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail(errno_error("opening " + text_of(lock_path), errno));
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail(errno_error("locking " + text_of(lock_path), errno));
    return fd;
}

// A connection being read: the request so far and when it must be complete.
struct Pending {
    UniqueFd fd;
    SteadyClock::time_point deadline;
    std::string request;
};

// Reads what has arrived, without waiting. The whole request once the client
// has shut its side down, or why there is none; nothing while more may come.
std::optional<Result<std::string>> read_more(Pending& c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
        if (n < 0) return fail("{}", std::strerror(errno));
        if (n == 0) return std::move(c.request);
        c.request.append(buffer, static_cast<std::size_t>(n));
        if (c.request.size() > kMaxRequestBytes) return fail("the request is longer than {} bytes", kMaxRequestBytes);
    }
}

Result<std::string> timed_out() { return fail("{}", std::strerror(ETIMEDOUT)); }

// The reply is a few bytes to a fresh connection, so it fits the socket's
// buffer at once: a client that reads nothing cannot make the server wait.
Result<fs::path> answer(int fd, Result<std::string> request) {
    // The path is bytes, as a file name is: one that is not UTF-8 is taken too.
    if (!request) return fail(std::move(request.error()));
    auto path = parse_request(*request);
    if (!path) return path;
    if (::send(fd, kTakenReply.data(), kTakenReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(kTakenReply.size()))
        return fail("{}", std::strerror(errno));
    return path;
}

// Answers the connection and closes it; a taken path is pushed to the queue.
void finish(Pending& c, Result<std::string> request) {
    auto path = answer(c.fd.get(), std::move(request));
    c.fd = UniqueFd();  // the reply is on its way before the path is queued
    if (!path) {
        log::target("kivo::open_requests::handoff")
            ->warn("a request to open a file was not understood: {}", path.error().text());
        return;
    }
    push(std::move(*path));
}

enum class Accepted { Connection, Nothing, ListenerGone };

// Takes the next connection; one from another user is closed unread.
Accepted accept_next(int listen_fd, uid_t owner, std::optional<Pending>& out) {
    UniqueFd fd(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) {
        if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) return Accepted::ListenerGone;
        // Out of descriptors or the like: let it pass instead of spinning.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Accepted::Nothing;
    }
    if (const auto uid = peer_uid(fd.get()); uid != owner) {
        log::target("kivo::open_requests::handoff")
            ->warn("refused a connection from another user ({})", uid ? std::to_string(*uid) : "unknown");
        return Accepted::Nothing;
    }
    out = Pending{std::move(fd), SteadyClock::now() + kRequestDeadline, {}};
    return Accepted::Connection;
}

int poll_timeout(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

Result<UniqueFd> bind_listener(const fs::path& socket) {
    const auto address = socket_address(socket);
    if (!address) return fail("the socket path {} is too long", text_of(socket));
    if (auto made = platform::ensure_private_folder(socket.parent_path()); !made) return fail(std::move(made.error()));
    auto lock = lock_socket_path(socket);
    if (!lock) return fail(std::move(lock.error()));
    if (auto cleared = clear_stale_socket(socket); !cleared) return fail(std::move(cleared.error()));

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(errno_error("creating a socket", errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return fail(errno_error("binding " + text_of(socket), errno));
    ::chmod(socket.c_str(), 0600);
    if (::listen(fd.get(), 128) != 0) return fail(errno_error("listening on " + text_of(socket), errno));
    return fd;
}

bool serve_next(int listen_fd, uid_t owner) {
    std::optional<Pending> c;
    const Accepted accepted = accept_next(listen_fd, owner, c);
    if (accepted != Accepted::Connection) return accepted != Accepted::ListenerGone;
    std::optional<Result<std::string>> request;
    while (!(request = read_more(*c)) && SteadyClock::now() < c->deadline) {
        pollfd p{c->fd.get(), POLLIN, 0};
        if (::poll(&p, 1, poll_timeout(c->deadline)) < 0 && errno != EINTR) break;
    }
    finish(*c, request ? std::move(*request) : timed_out());
    return true;
}

void serve_concurrently(int listen_fd, uid_t owner) {
    std::vector<Pending> waiting;  // oldest first
    std::vector<pollfd> polled;
    for (;;) {
        polled.assign(1, pollfd{listen_fd, POLLIN, 0});
        for (const Pending& c : waiting) polled.push_back({c.fd.get(), POLLIN, 0});
        const auto next_deadline =
            waiting.empty() ? SteadyClock::now() + std::chrono::minutes(1) : waiting.front().deadline;
        if (::poll(polled.data(), polled.size(), poll_timeout(next_deadline)) < 0 && errno != EINTR) return;

        // Every connection has a deadline of its own, so those that say
        // nothing never hold up one that speaks.
        std::vector<Pending> still;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Pending& c = waiting[i];
            std::optional<Result<std::string>> request;
            if (polled[i + 1].revents != 0) request = read_more(c);
            if (!request && SteadyClock::now() >= c.deadline) request = timed_out();
            if (request) finish(c, std::move(*request));
            else still.push_back(std::move(c));
        }
        waiting = std::move(still);

        if (polled[0].revents == 0) continue;
        std::optional<Pending> c;
        const Accepted accepted = accept_next(listen_fd, owner, c);
        if (accepted == Accepted::ListenerGone) return;
        if (accepted != Accepted::Connection) continue;
        // Room is bounded: the connection that has waited longest gives way.
        if (waiting.size() >= kMaxWaiting) {
            finish(waiting.front(), timed_out());
            waiting.erase(waiting.begin());
        }
        waiting.push_back(std::move(*c));
    }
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
