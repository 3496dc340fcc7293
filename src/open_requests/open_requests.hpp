#pragma once
// Files to open that arrive from the command line or from a second launch.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/waker.hpp"

namespace kivo::open_requests {

// The listener's socket path ($XDG_RUNTIME_DIR/Kivo/open.sock); none when no
// folder is available. Creates nothing.
std::optional<std::filesystem::path> socket_path();

// Offers `absolute_path` to a running instance; true when it answered "taken\n".
bool hand_off(const std::filesystem::path& absolute_path);

// Binds the listener and starts the thread "open-requests"; a failure only
// logs "files opened while Kivo runs won't reach it: {cause}".
void start_listener();

// The process-wide queue.
void push(std::filesystem::path path);
std::vector<std::filesystem::path> take_all();
// The first waker given is the one woken by later pushes; each call still
// wakes its own waker when files are already waiting.
void set_waker(Waker waker);

}  // namespace kivo::open_requests
