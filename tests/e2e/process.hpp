#pragma once
// A child process started with posix_spawn in its own process group, with
// standard input from /dev/null and its output in files.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support/files.hpp"

namespace kivo::e2e {

struct SpawnOptions {
    std::vector<std::string> argv;         // argv[0] is looked up on PATH
    std::vector<std::string> environment;  // "NAME=value", the whole environment
    std::filesystem::path stdout_file;     // empty: /dev/null
    std::filesystem::path stderr_file;     // empty: /dev/null
    // Extra descriptor handed to the child as `child_fd` (e.g. Xvfb's -displayfd).
    int pass_fd = -1;
    int child_fd = 3;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();  // kills the whole group when it still runs

    // Fails the calling test (and returns an empty process) when it cannot start.
    static ChildProcess spawn(const SpawnOptions& options);

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // The raw wait status once it ended within `timeout`; none otherwise.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill_group();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The environment of this process with `overrides` ("NAME=value") replacing
// or adding entries (a later one wins) and then the `removed` names left out.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed = {});

// The direct children of `parent` whose executable is `exe`.
std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& exe);

using test_support::read_text;

}  // namespace kivo::e2e
