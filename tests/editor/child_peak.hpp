#pragma once
// Running a piece of work in a child process, to see it finish without
// crashing and how much memory it took on top of what the child started with.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kivo::editor::testing {

struct ChildRun {
    bool finished = false;  // returned normally: no crash, no stack overflow
    long grown_mib = -1;    // peak resident memory above the child's start
};

inline long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline ChildRun run_in_child(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = peak_kib();
        work();
        const long grown = (peak_kib() - before) / 1024;
        const bool sent = write(fds[1], &grown, sizeof grown) == sizeof grown;
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    ChildRun run;
    long grown = -1;
    const bool got = read(fds[0], &grown, sizeof grown) == sizeof grown;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.finished = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.grown_mib = grown;
    return run;
}

}  // namespace kivo::editor::testing
