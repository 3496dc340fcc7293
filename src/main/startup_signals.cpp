/*
 * Turns SIGTERM and SIGINT into a quit request through a pipe: the handler writes the signal's
 * number, and a detached thread blocked in read() takes it out and calls request_quit(), which is
 * thus never called from a signal handler. A byte written before the thread starts waits in the
 * pipe, so catch_quit_signals() has to run first.
 */
#include "main/startup_signals.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "core/log.hpp"
#include "core/thread.hpp"

namespace kivo::startup {

namespace {

int signal_pipe[2] = {-1, -1};
int pipe_error = 0;

// Only async-signal-safe work here: one byte into the pipe.
extern "C" void on_quit_signal(int signal) {
    // write() may change errno while the interrupted code is about to read its own.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void catch_quit_signals() {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) {
        // Kept for quit_on_signals() to log; no handler is installed without a pipe.
        pipe_error = errno;
        signal_pipe[0] = signal_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void quit_on_signals(shell::Context context) {
    if (signal_pipe[0] < 0) {
        log::target("kivo")->warn("cannot watch for SIGTERM and SIGINT: {}", errno_error("pipe", pipe_error).full());
        return;
    }
    spawn("signals", [context] {
        char byte = 0;
        while (true) {
            const auto n = ::read(signal_pipe[0], &byte, 1);
            if (n == 1) break;
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        log::target("kivo")->info("signal {} received, closing", int(byte));
        context.request_quit();
    }).detach();
}

}  // namespace kivo::startup
