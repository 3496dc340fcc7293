#pragma once
// Unix-domain sockets: addresses, the same-user check, time-outs, sending.

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/unique_fd.hpp"

namespace kivo::open_requests {

// None when the path does not fit in sun_path.
std::optional<sockaddr_un> socket_address(const std::filesystem::path& path);

// Connects to the listener at `socket` within kConnectTimeout; an empty
// descriptor on a failure, with the reason in `error` when given.
UniqueFd connect_to(const std::filesystem::path& socket, int* error = nullptr);

// The user at the other end of a connected socket; none when unknown.
std::optional<uid_t> peer_uid(int fd);

void set_timeout(int fd, int option, std::chrono::milliseconds timeout);

// Sends every byte (never raising SIGPIPE); false on a failure, errno set.
bool send_all(int fd, std::string_view bytes);

}  // namespace kivo::open_requests
