/*
 * Both overloads start a program and then end this process, so neither returns to its caller. The
 * new program gets this process's environment, /dev/null as standard input, and its own name as
 * the sole argument. A spawn that fails is logged, and the process ends all the same.
 */
#include <fcntl.h>
#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.hpp"
#include "platform/folders.hpp"
#include "platform/services.hpp"

extern char** environ;

namespace kivo::platform {

namespace {

// The running program's own file, even when it was replaced on disk meanwhile.
constexpr const char* kSelf = "/proc/self/exe";

[[noreturn]] void end_process() {
    std::fflush(nullptr);
    // _Exit runs no exit handlers or static destructors and need not flush stdio, hence the flush
    // before it.
    std::_Exit(0);
}

[[noreturn]] void spawn_and_end(const char* file, std::string argv0) {
    char* argv[] = {argv0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, file, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) log::target("kivo::platform")->warn("relaunch failed: {}", std::strerror(rc));
    end_process();
}

}  // namespace

void restart() {
    const auto program = program_path();
    if (!program) end_process();
    spawn_and_end(kSelf, program->string());
}

void restart(const std::filesystem::path& program) { spawn_and_end(program.c_str(), program.string()); }

}  // namespace kivo::platform
