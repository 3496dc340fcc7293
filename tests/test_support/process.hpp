#pragma once
// Running a program from a test: an argument vector (never a shell), standard
// input from a file or /dev/null, standard output collected (and standard
// error, when asked).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kivo::test_support {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;  // with Output::CollectBoth
};

enum class Output { Collect, CollectBoth, Discard };

// Runs `argv` to its end. `input`: a file for standard input (default
// /dev/null). Discard the output of a program that leaves a child behind,
// which would otherwise hold the pipe open.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "/dev/null",
                                 Output output = Output::Collect) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    // Standard error goes to a file, so that a program filling both streams never blocks.
    int err_fd = -1;
    if (output == Output::CollectBoth) {
        char name[] = "/tmp/kivo-test-err-XXXXXX";
        err_fd = ::mkostemp(name, O_CLOEXEC);
        ::unlink(name);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (output == Output::Discard) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    ProcessResult result;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
            result.out.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        char err[4096];
        for (ssize_t n, at = 0; err_fd >= 0 && (n = ::pread(err_fd, err, sizeof err, at)) > 0; at += n)
            result.err.append(err, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (err_fd >= 0) ::close(err_fd);
    return result;
}

// Waits up to `timeout` for `ready` to hold, checking every 20 ms.
template <typename Fn>
bool wait_until(Fn ready, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kivo::test_support
