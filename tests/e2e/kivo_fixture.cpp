/*
 * Runs kivo against an X server and home folder of its own, and turns the way it ends into a
 * number a test can compare. SetUp brings up the server and the client on it first, because
 * kivo_environment points kivo, the window manager and the tray panel at that display. What
 * session_ holds is the dbus-run-session wrapper, so kivo_pid looks for the program itself among
 * the wrapper's children; stop_kivo signals that child but waits on the wrapper. Both ways of
 * waiting for the end go through exit_code, which records a test failure when there is no ordinary
 * exit code to give.
 */
#include "kivo_fixture.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <span>
#include <thread>

#include "core/atomic_file.hpp"
#include "test_support/cpu_time.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {

namespace {

// An unset variable gives an empty path, which SetUp reports as a failure.
std::filesystem::path kivo_binary() {
    const char* path = std::getenv("KIVO_BINARY");
    return path ? std::filesystem::path(path) : std::filesystem::path();
}

// The software GL driver is unloaded when kivo closes its display, and the
// leak check at exit then finds what the driver's globals held unreachable.
// In sanitizer builds kivo starts with the driver preloaded (after the
// sanitizer runtime, which must come first), so that it stays loaded.
std::vector<std::string> keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
    const std::filesystem::path driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    std::string runtime;
    std::ifstream maps("/proc/self/maps");
    // In a line of maps the first slash begins the file's path, so the text from there on is the
    // runtime library this test itself has loaded.
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find('/');
        if (at != std::string::npos && line.find("libasan.so", at) != std::string::npos) {
            runtime = line.substr(at);
            break;
        }
    }
    // These words go in front of the program in start_kivo's argv, so the preload applies to kivo
    // and not to dbus-run-session.
    if (!runtime.empty() && std::filesystem::exists(driver))
        return {"env", "LD_PRELOAD=" + runtime + " " + driver.string()};
#endif
    return {};
}

// Every thread's stack of a process that hangs, from gdb when it is there:
// a hang seen once on a busy machine is then told, not guessed.
std::string thread_stacks(pid_t pid) {
    if (pid <= 0) return "(the process is gone)";
    const auto gdb = test_support::run_process(
        {"gdb", "-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt 30"}, "/dev/null",
        test_support::Output::CollectBoth);
    // A failing gdb may still have printed some stacks, so its error replaces them only when it
    // printed nothing.
    if (gdb.status != 0 && gdb.out.empty()) return "(gdb could not read it: " + gdb.err + ")";
    return gdb.out;
}

}  // namespace

void KivoTest::SetUp() {
    program_ = kivo_binary();
    ASSERT_FALSE(program_.empty()) << "KIVO_BINARY is not set";
    // The folders the XDG variables in kivo_environment name; the runtime one is then closed to
    // everyone but its owner, as XDG_RUNTIME_DIR has to be.
    for (const char* sub : {".config", ".local/state", ".local/share", "runtime"})
        std::filesystem::create_directories(home_ / sub);
    ::chmod((home_ / "runtime").c_str(), 0700);
    stderr_file_ = home_ / "kivo.stderr";
    std::string error;
    ASSERT_TRUE(xvfb_.start({.screen = screen(), .log_file = home_ / "xvfb.log"}, &error)) << error;
    x11_ = std::make_unique<X11Client>(xvfb_.display());
    ASSERT_TRUE(x11_->connected()) << "cannot connect to " << xvfb_.display();
    // Owning this selection is how an X client declares itself the system tray of screen 0.
    if (tray_host()) x11_->own_selection("_NET_SYSTEM_TRAY_S0");
}

// The leftover check comes first, so that its failure also gets kivo's standard error printed
// below. The X clients go before the server they are connected to.
void KivoTest::TearDown() {
    if (session_.running()) {
        session_.kill_group();
        ADD_FAILURE() << "kivo was still running at the end of the test";
    }
    if (HasFailure() && std::filesystem::exists(stderr_file_))
        std::cerr << "kivo's standard error:\n" << kivo_stderr() << '\n';
    x11_.reset();
    window_manager_.kill_group();
    tray_panel_.kill_group();
    xvfb_.stop();
}

std::vector<std::string> KivoTest::kivo_environment(const std::vector<std::string>& overrides,
                                                    const std::vector<std::string>& removed) const {
    std::vector<std::string> all = {
        "DISPLAY=" + xvfb_.display(),
        "HOME=" + home_.path().string(),
        "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
        "XDG_STATE_HOME=" + (home_ / ".local/state").string(),
        "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
        "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
    };
    // Leaks inside system libraries are suppressed as for every other test.
    if (!std::getenv("LSAN_OPTIONS")) {
        // An LSAN_OPTIONS already set for the test run is not replaced.
        if (const char* source = std::getenv("KIVO_SOURCE_DIR"))
            all.push_back(std::string("LSAN_OPTIONS=suppressions=") + source + "/tests/lsan.supp");
    }
    all.insert(all.end(), overrides.begin(), overrides.end());
    return test_support::environment_with(all, removed);
}

// Call it before start_kivo, which launches program_; kivo_pid searches for the same path, so
// changing it while kivo runs would make the running one impossible to find.
std::filesystem::path KivoTest::use_copy_of_kivo(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto copy = folder / "kivo";
    std::filesystem::copy_file(kivo_binary(), copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    program_ = copy;
    return copy;
}

// True means only that the wrapper was spawned; a test still has to wait for the window. With one
// argument "a.png" the command is dbus-run-session -- <program_> a.png.
bool KivoTest::start_kivo(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                          const std::vector<std::string>& unset) {
    std::vector<std::string> removed = unset;
    removed.push_back("DBUS_SESSION_BUS_ADDRESS");  // dbus-run-session gives its own
    // An X11 session whatever this test runs under.
    removed.push_back("WAYLAND_DISPLAY");
    removed.push_back("XDG_SESSION_TYPE");

    SpawnOptions options;
    options.argv = {"dbus-run-session", "--"};
    for (auto& part : keep_gl_driver_loaded()) options.argv.push_back(std::move(part));
    options.argv.push_back(program_.string());
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.environment = kivo_environment(environment, removed);
    options.output = home_ / "kivo.stdout";
    options.error = stderr_file_;
    session_ = ChildProcess::spawn(options);
    return session_.pid() > 0;
}

// Looks before it checks the clock, so a timeout of 0 ms still gets one look. Gives -1 when the
// wrapper has ended or time runs out.
pid_t KivoTest::kivo_pid(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (session_.running()) {
        auto found = test_support::children_running(session_.pid(), program_);
        if (!found.empty()) return found.front();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

int KivoTest::exit_code(std::optional<int> status) {
    if (!status) {
        // The stacks have to be read before the group is killed, while there is still a process
        // for gdb to attach to.
        ADD_FAILURE() << "kivo did not end in time; where its threads stood:\n" << thread_stacks(kivo_pid(0ms));
        session_.kill_group();
        return -1;
    }
    if (WIFSIGNALED(*status)) {
        ADD_FAILURE() << "kivo ended by signal " << WTERMSIG(*status);
        return -1;
    }
    return WEXITSTATUS(*status);
}

int KivoTest::stop_kivo(std::chrono::milliseconds timeout) {
    // A stop right after a start is fine: kivo gets up to five seconds to appear under the
    // wrapper.
    const pid_t pid = kivo_pid(5s);
    if (pid <= 0) {
        ADD_FAILURE() << "kivo is not running";
        return exit_code(session_.wait(1s));
    }
    ::kill(pid, SIGTERM);
    // The wrapper was not signalled, so it lives on to pass kivo's exit code along as its own.
    return exit_code(session_.wait(timeout));
}

bool KivoTest::start_window_manager() {
    SpawnOptions options;
    options.argv = {"openbox", "--sm-disable"};
    options.environment = kivo_environment();
    options.error = home_ / "openbox.log";
    window_manager_ = ChildProcess::spawn(options);
    // A spawned process may not manage windows yet, so success also needs the X client to see a
    // manager running.
    return window_manager_.pid() > 0 &&
           test_support::wait_until([&] { return x11_->window_manager_running(); }, kWindowTimeout);
}

unsigned long KivoTest::start_tray_panel() {
    SpawnOptions options;
    options.argv = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                    "--transparent", "false"};
    options.environment = kivo_environment();
    options.error = home_ / "trayer.log";
    tray_panel_ = ChildProcess::spawn(options);
    unsigned long panel = 0;
    const bool up = tray_panel_.pid() > 0 && test_support::wait_until([&] {
        panel = x11_->find_shown("panel");
        return panel != 0 && x11_->selection_owner("_NET_SYSTEM_TRAY_S0") != 0;
    }, kWindowTimeout);
    // The window can be found while the tray selection still has no owner; the result is then 0,
    // not a half-ready panel.
    return up ? panel : 0;
}

int KivoTest::wait_for_exit(std::chrono::milliseconds timeout) { return exit_code(session_.wait(timeout)); }

// The environment variable wins over the folder compiled in. A parameterized test has slashes in
// its names and gets nested folders, as in
// Layouts/KeyboardLayoutE2e.CtrlZUndoesAndDoesNotCloseThePicture/0.
std::filesystem::path KivoTest::artifacts_dir() const {
    const char* env = std::getenv("KIVO_ARTIFACTS_DIR");
    std::filesystem::path root = env ? env : KIVO_ARTIFACTS_DIR;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return root / (std::string(info->test_suite_name()) + "." + info->name());
}

std::filesystem::path KivoTest::save_screenshot(const std::string& name) {
    const auto path = artifacts_dir() / (name + ".png");
    save_png(x11_->grab(), path);
    return path;
}

bool KivoTest::comes_to_rest() {
    const pid_t pid = kivo_pid();
    for (int spell = 0; pid > 0 && spell < 60; ++spell) {
        const double before = test_support::process_cpu_time(pid).seconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (test_support::process_cpu_time(pid).seconds() - before < 0.05) return true;
    }
    return false;
}

std::vector<std::filesystem::path> KivoTest::captures() const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // With the error code a save folder that does not exist yet gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(save_dir(), ec))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with("Kivo "))
            found.push_back(entry.path());
    // Directory order is unspecified; names such as "Kivo 2019-03-07 at 14.58.20.png" sort by
    // time, which puts the newest last.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<RgbaImage> KivoTest::wait_for_capture(std::size_t count, std::chrono::milliseconds timeout) {
    std::optional<RgbaImage> picture;
    test_support::wait_until(
        [&] {
            const auto files = captures();
            // The number must match exactly: with three captures there, waiting for two runs into
            // the timeout and returns nothing.
            if (files.size() != count) return false;
            auto decoded = decode_png(test_support::read_bytes(files.back()));
            // A picture that does not decode, such as one still being written, is tried again at
            // the next poll.
            if (decoded) picture = std::move(*decoded);
            return decoded.has_value();
        },
        timeout);
    return picture;
}

// A failed assertion here leaves only this function, so the calling test goes on with the failure
// recorded.
void KivoTest::save_png(const RgbaImage& image, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    auto bytes = encode_png(image, 1);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().full();
    auto written = write_file_atomic(path, std::as_bytes(std::span(*bytes)));
    ASSERT_TRUE(written.has_value()) << written.error().full();
}

// Write the settings before start_kivo, so that they are there when kivo starts. The temporary
// stream closes at the end of its statement, so the text is written out before the path is
// returned.
std::filesystem::path KivoTest::seed_settings(const std::string& text) const {
    const auto file = home() / ".config" / "Kivo" / "settings.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    return file;
}

}  // namespace kivo::e2e
