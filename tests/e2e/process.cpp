/*
 * Starts programs in process groups of their own, polls them without blocking, and kills the whole
 * group when the owning object goes away. A pid of -1 marks an object that owns nothing. The
 * running() poll reaps a finished child and stores its raw wait status; signal(), wait() and
 * kill_group() all go through it first. Two free functions build a child's environment and find a
 * parent's children through /proc.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace kivo::e2e {

// The source is left with -1, so its destructor kills nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The group held so far must go before pid_ is overwritten, or nothing could kill or reap
        // it any more.
        kill_group();
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill_group(); }

// A failed start records a test failure and returns an object with pid -1: running() is false and
// wait() comes back empty at once.
ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    auto out = [&](int fd, const std::filesystem::path& file) {
        const std::string path = file.empty() ? "/dev/null" : file.string();
        posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    };
    out(1, options.stdout_file);
    out(2, options.stderr_file);
    // File actions run in the order added, so this follows the three standard streams. A duplicate
    // does not inherit close-on-exec, so it stays open in the new program.
    if (options.pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.pass_fd, options.child_fd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 makes the child's own pid its group id, which is why kill_group() can address the
    // group as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives exec; without this, signals blocked in the calling thread would stay
    // blocked in the child.
    posix_spawnattr_setsigmask(&attributes, &none);

    std::vector<char*> argv;
    // The pointers borrow the strings in options, which outlive the spawn call.
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    ChildProcess child;
    const int error = posix_spawnp(&child.pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << options.argv[0] << ": " << std::strerror(error);
        child.pid_ = -1;
    }
    return child;
}

bool ChildProcess::running() {
    // A reaped pid may be reused by the system, so it is not waited for again once a status is
    // stored.
    if (pid_ < 0 || status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

void ChildProcess::signal(int sig) {
    if (running()) ::kill(pid_, sig);
}

// The result is the raw wait status, not the exit code: exit code 3 arrives as 768 on Linux. On a
// timeout the child keeps running.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

// Blocks until the killed child is reaped, so it leaves no zombie; other members of the group are
// killed but not waited for.
void ChildProcess::kill_group() {
    if (pid_ < 0) return;
    if (running()) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
    } else {
        ::kill(-pid_, SIGKILL);  // whatever the child left behind in its group
    }
    pid_ = -1;
}

std::vector<std::string> environment_with(const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed) {
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    auto set = [&](const std::string& entry) {
        const std::string name = name_of(entry);
        // Erasing before appending keeps one entry per name: "A=1" followed by "A=2" leaves only
        // "A=2".
        std::erase_if(out, [&](const std::string& e) { return name_of(e) == name; });
        out.push_back(entry);
    };
    for (char** e = environ; *e; ++e) set(*e);
    for (const auto& o : overrides) set(o);  // a later entry wins over an earlier one
    // These are bare names, and they are applied last, so a removal beats an override of the same
    // name.
    for (const auto& name : removed)
        std::erase_if(out, [&](const std::string& e) { return name_of(e) == name; });
    return out;
}

std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& exe) {
    std::vector<pid_t> found;
    std::error_code ec;
    // The exe link in /proc holds a resolved path, so the wanted one is resolved too before they
    // are compared.
    const auto wanted = std::filesystem::weakly_canonical(exe, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // From "42 (my app) S 7 ..." this leaves " S 7 ...", giving state S and parent 7.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent) continue;
        std::error_code link_error;
        auto target = std::filesystem::read_symlink(entry.path() / "exe", link_error);
        if (!link_error && target == wanted) found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

}  // namespace kivo::e2e
