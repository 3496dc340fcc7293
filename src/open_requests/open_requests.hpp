#pragma once
// Files to open that arrive from the command line or from a second launch.

#include <filesystem>
#include <optional>
#include <vector>

#include "shell/context.hpp"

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
void set_context(shell::Context ctx);

}  // namespace kivo::open_requests
