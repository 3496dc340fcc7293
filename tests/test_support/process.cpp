/*
 * Starts programs with posix_spawnp and follows them until they end, and reads /proc to tell what
 * other processes are doing. ChildProcess and run_process() share start_child(), which turns
 * SpawnOptions into file actions and attributes; the first puts its child in a new process group
 * and can be polled, the second blocks until its child has ended. A child can be reaped only once,
 * so ChildProcess stores the wait status when it first sees it and answers from that copy
 * afterwards.
 */
#include "test_support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "core/unique_fd.hpp"

extern char** environ;

namespace kivo::test_support {

namespace {

// The pointers borrow the text of `strings`, which must stay alive and unchanged while the result
// is in use. The null at the end is how the spawn call finds the end of the list.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// The action only gets recorded here; the file is opened, or the descriptor duplicated, in the
// child. A path that cannot be opened therefore shows up as a failed spawn, and 0600 matters only
// when the file is created.
void add_stream(posix_spawn_file_actions_t* actions, int child_fd, const Stream& stream, int open_flags) {
    if (const int* ours = std::get_if<int>(&stream))
        posix_spawn_file_actions_adddup2(actions, *ours, child_fd);
    else
        posix_spawn_file_actions_addopen(actions, child_fd, std::get<std::filesystem::path>(stream).c_str(),
                                         open_flags, 0600);
}

// Starts the child with no signal blocked, in a process group of its own
// when `own_group`. posix_spawnp's error number; 0 once it runs.
int start_child(const SpawnOptions& options, bool own_group, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added, so a descriptor number given for a later stream
    // is looked up after the earlier streams have been replaced.
    add_stream(&actions, 0, options.input, O_RDONLY);
    add_stream(&actions, 1, options.output, O_WRONLY | O_CREAT | O_TRUNC);
    add_stream(&actions, 2, options.error, O_WRONLY | O_CREAT | O_TRUNC);
    if (options.pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.pass_fd, options.child_fd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | (own_group ? POSIX_SPAWN_SETPGROUP : 0));
    // Group 0 stands for the child's own pid, which is what lets kill_group() reach the group as
    // -pid_. It has no effect unless POSIX_SPAWN_SETPGROUP is among the flags.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);

    const auto argv = c_strings(options.argv);
    const auto environment = options.environment ? c_strings(*options.environment) : std::vector<char*>{};
    const int error = ::posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(),
                                     options.environment ? environment.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Reads from offset 0 whatever the descriptor's position, which the child's writes have moved to
// the end because both share it. For 5000 bytes the calls read 4096 at offset 0, 904 at offset
// 4096, then nothing, which ends the loop.
std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, off_t(out.size()))) > 0;)
        out.append(buffer, std::size_t(n));
    return out;
}

// On a pipe this returns only when every copy of the writing end has been closed, or on a read
// error.
std::string read_to_end(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
    return out;
}

}  // namespace

// The moved-from object is left with pid -1, so its destructor kills nothing and the group has a
// single owner.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held until now is ended first; once its pid is overwritten nothing could
        // kill or reap it.
        kill_group();
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill_group(); }

ChildProcess ChildProcess::start(const SpawnOptions& options, std::string* error) {
    ChildProcess child;
    if (const int failed = start_child(options, true, &child.pid_); failed != 0) {
        // The pid is unspecified after a failed spawn, and a stray value would later be taken for
        // a child to kill.
        child.pid_ = -1;
        if (error) *error = "cannot start " + options.argv[0] + ": " + std::strerror(failed);
    }
    return child;
}

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
    std::string error;
    ChildProcess child = start(options, &error);
    if (child.pid_ < 0) ADD_FAILURE() << error;
    return child;
}

// Asking also reaps: the first call after the child has ended collects its status, and later calls
// return early, so that waitpid is not repeated on a pid the system may have given to another
// process.
bool ChildProcess::running() {
    if (pid_ < 0 || status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

void ChildProcess::signal(int sig) {
    // Going through running() keeps the signal from a pid that has already been reaped.
    if (running()) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The child is checked before the deadline, so a timeout of zero still reports one that has
    // already ended. An object that never held a child returns none at once.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void ChildProcess::kill_group() {
    if (pid_ < 0) return;
    if (running()) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Kept so that wait() still returns the status after the kill, for instance SIGKILL as the
        // ending signal.
        status_ = status;
    } else {
        ::kill(-pid_, SIGKILL);  // whatever the child left behind in its group
    }
    // Makes a second call, such as the one from the destructor, do nothing.
    pid_ = -1;
}

void ChildProcess::detach() { pid_ = -1; }

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input, Output output) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    const UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);
    // Standard error goes to a file, so that a program filling both streams never blocks.
    UniqueFd err_file;
    if (output == Output::CollectBoth) {
        char name[] = "/tmp/kivo-test-err-XXXXXX";
        // The name is removed straight away; the file itself lives on until the last descriptor
        // for it is closed, so there is nothing to clean up later.
        err_file = UniqueFd(::mkostemp(name, O_CLOEXEC));
        ::unlink(name);
    }
    SpawnOptions options;
    options.argv = argv;
    options.input = std::filesystem::path(input);
    // With Discard the child gets no writing end, so the read below finds end of file at once and
    // only the program itself is waited for.
    if (output != Output::Discard) options.output = write_end.get();
    if (err_file) options.error = err_file.get();
    else options.error = STDERR_FILENO;
    pid_t pid = 0;
    const int failed = start_child(options, false, &pid);
    // Our own copy has to go before reading, or the pipe would never reach end of file.
    write_end = UniqueFd();
    ProcessResult result;
    if (failed != 0) return result;
    // Reading comes before waiting: a child that fills the pipe blocks until it is drained and
    // would never exit.
    result.out = read_to_end(read_end.get());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with code 3 gives 3; a child ended by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (err_file) result.err = read_all(err_file.get());
    return result;
}

std::vector<std::string> environment_with(const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed) {
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    // Drops any entry of the same name before appending, so each name appears once: adding "A=1"
    // and then "A=2" leaves only "A=2".
    auto set = [&](const std::string& entry) {
        const std::string name = name_of(entry);
        std::erase_if(out, [&](const std::string& e) { return name_of(e) == name; });
        out.push_back(entry);
    };
    for (char** e = environ; *e; ++e) set(*e);
    for (const auto& o : overrides) set(o);  // a later entry wins over an earlier one
    // Removal runs last, so a name in both lists ends up absent. These are bare names, compared
    // whole with the part before '='.
    for (const auto& name : removed)
        std::erase_if(out, [&](const std::string& e) { return name_of(e) == name; });
    return out;
}

namespace {

struct ProcStat {
    char state = 0;
    pid_t ppid = 0;
};

// A process's state and parent from /proc/<pid>/stat; none when it is gone.
std::optional<ProcStat> proc_stat(const std::filesystem::path& dir) {
    std::ifstream stat(dir / "stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // For "12 (a) b) S 7" the rest is " S 7", which reads as state S and parent 7.
    std::istringstream rest(line.substr(close + 1));
    ProcStat read;
    rest >> read.state >> read.ppid;
    return read;
}

}  // namespace

bool process_ended(pid_t pid) {
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    const std::optional<ProcStat> stat = proc_stat(dir);
    if (!stat) return true;
    if (stat->state != 'Z') return false;
    // The first thread is a zombie as soon as it has ended, while the last
    // one to end may still be freeing the memory: the files close after.
    std::error_code ec;
    const auto threads = std::distance(std::filesystem::directory_iterator(dir / "task", ec),
                                       std::filesystem::directory_iterator());
    // The ended first thread still counts as one entry, so more than one means that others remain.
    // An error means the folder has gone, and the process with it.
    return ec || threads <= 1;
}

std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& exe) {
    std::vector<pid_t> found;
    std::error_code ec;
    // The exe links in /proc hold resolved paths, so a path through a symbolic link has to be
    // resolved before the two can be equal.
    const auto wanted = std::filesystem::weakly_canonical(exe, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        // Only folders named by digits alone are processes; this also keeps stoi below from
        // meeting other text.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::optional<ProcStat> stat = proc_stat(entry.path());
        if (!stat || stat->ppid != parent) continue;
        std::error_code link_error;
        auto target = std::filesystem::read_symlink(entry.path() / "exe", link_error);
        // A process whose link cannot be read, because it has just ended or belongs to another
        // user, is passed over.
        if (!link_error && target == wanted) found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

}  // namespace kivo::test_support
