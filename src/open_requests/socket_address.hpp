#pragma once
// Unix-domain socket addresses and the same-user check on a connection.

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace kivo::open_requests {

// None when the path does not fit in sun_path.
std::optional<sockaddr_un> socket_address(const std::filesystem::path& path);

// The user at the other end of a connected socket; none when unknown.
std::optional<uid_t> peer_uid(int fd);
bool peer_is_same_user(int fd);

void set_timeout(int fd, int option, std::chrono::milliseconds timeout);

}  // namespace kivo::open_requests
