#pragma once
// Running programs from a test, always from an argument vector (never a
// shell): run_process() runs one to its end and collects its output;
// ChildProcess keeps one running in its own process group and kills the group
// when it goes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "test_support/files.hpp"

namespace kivo::test_support {

// One standard stream of a child: a file opened for it, or a descriptor of
// ours handed over (our own 2 leaves standard error shared with the test).
using Stream = std::variant<std::filesystem::path, int>;

inline const std::filesystem::path kDevNull = "/dev/null";

struct SpawnOptions {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH
    // "NAME=value", the whole environment; none: this process's.
    std::optional<std::vector<std::string>> environment;
    Stream input = kDevNull;
    Stream output = kDevNull;  // a file is created or emptied
    Stream error = kDevNull;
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

    // The started child; an empty process (pid() < 0) when it cannot start,
    // with the reason in `error`.
    static ChildProcess start(const SpawnOptions& options, std::string* error = nullptr);
    // The same, failing the calling test when it cannot start.
    static ChildProcess spawn(const SpawnOptions& options);

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // The raw wait status once it ended within `timeout`; none otherwise.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill_group();
    // Leaves the child running on its own; this object forgets it.
    void detach();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;  // with Output::CollectBoth
};

enum class Output { Collect, CollectBoth, Discard };

// Runs `argv` to its end. `input`: a file for standard input (default
// /dev/null). Standard error stays the test's unless collected. Discard the
// output of a program that leaves a child behind, which would otherwise hold
// the pipe open; the child is left running.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "/dev/null",
                          Output output = Output::Collect);

// The environment of this process with `overrides` ("NAME=value") replacing
// or adding entries (a later one wins) and then the `removed` names left out.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed = {});

// The direct children of `parent` whose executable is `exe`.
std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& exe);

// Whether `pid` has ended: gone, or a zombie whose every thread has ended.
// A killed process that still frees its memory holds its files and sockets.
bool process_ended(pid_t pid);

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
