#pragma once
// The hand-off between a second start and the running instance, over a
// Unix-domain stream socket that only the same user may use:
//
//   client -> server   "kivo-open 1\n" + absolute path (its bytes), then shut down
//   server -> client   "taken\n" when the path is queued; otherwise a bare close

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::open_requests {

inline constexpr std::string_view kRequestHeader = "kivo-open 1\n";
inline constexpr std::string_view kTakenReply = "taken\n";
inline constexpr std::size_t kMaxRequestBytes = 65536;
inline constexpr std::size_t kMaxReplyBytes = 64;
inline constexpr std::chrono::milliseconds kConnectTimeout{500};
inline constexpr std::chrono::milliseconds kReplyTimeout{3000};
// The whole request must arrive within this, however slowly it trickles in.
inline constexpr std::chrono::milliseconds kRequestDeadline{2000};

// The path a request asks to open: "not from Kivo" or "not a full path".
Result<std::filesystem::path> parse_request(std::string_view request);

// Offers `file` to whoever listens on `socket`; true only for "taken\n".
bool hand_off_at(const std::filesystem::path& socket, const std::filesystem::path& file);

// Makes the socket's folder (0700) and listens on `socket`. An existing entry
// there is replaced only when it is a socket that nobody answers on; a live
// one is an error ("another Kivo answers on …").
Result<UniqueFd> bind_listener(const std::filesystem::path& socket);

// Connections that may wait for their request at once, each until its own
// deadline; a new one beyond this closes the one that has waited longest.
inline constexpr std::size_t kMaxWaiting = 64;

// Accepts one connection and answers it; a taken path is pushed to the queue.
// Only `owner` may hand a file over. False once the listener is shut down.
bool serve_next(int listen_fd, uid_t owner = ::geteuid());

// Serves connections on one thread until the listener is shut down, all at
// once, each within its own deadline; a running instance never shuts it down.
void serve_concurrently(int listen_fd, uid_t owner = ::geteuid());

// The listener thread's body.
void listen_forever(UniqueFd listener);

}  // namespace kivo::open_requests
