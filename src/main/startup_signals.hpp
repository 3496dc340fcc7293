#pragma once
// SIGTERM and SIGINT end the frame loop the way closing the window does, so
// the exit hook runs and the process ends with status 0.

#include "shell/context.hpp"

namespace kivo::startup {

// Installs the handlers, first thing in main(): a signal that comes before
// the frame loop runs is kept until the loop can act on it, instead of
// killing the process half started.
void catch_quit_signals();
// Starts the thread "signals" that turns a caught signal, earlier or later,
// into Context::request_quit(). Call once, before the frame loop.
void quit_on_signals(shell::Context context);

}  // namespace kivo::startup
