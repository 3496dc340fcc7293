#pragma once
// SIGTERM and SIGINT end the frame loop the way closing the window does, so
// the exit hook runs and the process ends with status 0.

#include "shell/context.hpp"

namespace kivo::startup {

// Installs the handlers and starts the thread "signals" that turns them into
// Context::request_quit(). Call once, before the frame loop.
void quit_on_signals(shell::Context context);

}  // namespace kivo::startup
