#pragma once
// A private X server with a session bus and a temporary HOME, for benchmarks
// that start the real programs and watch their windows through Xlib, and
// press keys through XTest as a hand would.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kivo::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr auto kTimeout = 30s;

// Whether the system tray's selection on `display` has an owner by `deadline`.
inline bool wait_for_tray(Display* display, Clock::time_point deadline) {
    const Atom tray = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    while (XGetSelectionOwner(display, tray) == None) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct Child {
    pid_t pid = -1;

    // `errors`: the file its standard error goes to.
    static Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int pass_fd = -1,
                       const std::string& errors = "/dev/null") {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
        Child child;
        if (::posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) child.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // Ends it and waits for it (killed when it does not end in time).
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        const auto deadline = Clock::now() + 10s;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        pid = -1;
    }
};

// The first line a child writes to the descriptor it was given as 3.
inline std::string read_line_from_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  Child& child) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    child = Child::spawn(argv, env, fds[1]);
    ::close(fds[1]);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    return line;
}

// A private X server with a black (or white) root, a session bus and a
// temporary HOME.
class Desk {
public:
    // `screen`: the server's screen size and depth; none: KIVO_BENCH_SCREEN
    // (3840x2160x24 measures on a 4K screen), else 1920x1080x24.
    explicit Desk(bool white_root = false, std::string screen = {}) {
        char pattern[] = "/tmp/kivo-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        home_ = pattern;
        for (const char* sub : {".config", ".local/state", ".local/share", "runtime", "Pictures"})
            fs::create_directories(home_ / sub);
        ::chmod((home_ / "runtime").c_str(), 0700);

        if (screen.empty()) {
            const char* size = std::getenv("KIVO_BENCH_SCREEN");
            screen = size && *size ? size : "1920x1080x24";
        }
        const std::string number = read_line_from_child(
            {"Xvfb", "-displayfd", "3", white_root ? "-wr" : "-br", "-nolisten", "tcp", "-screen", "0", screen},
            base_env(), xvfb_);
        if (number.empty()) return;
        display_name_ = ":" + number;
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);

        bus_ = read_line_from_child({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, base_env(), dbus_);
        // A desktop with a tray, as the user's has: without one kivo opens its
        // "Set up Kivo" window over the main window at every start.
        tray_ = Child::spawn({"trayer", "--expand", "false"}, program_env());
        tray_ready_ = tray_.pid > 0 && wait_for_tray(display_, Clock::now() + kTimeout);
    }

    ~Desk() {
        if (display_) XCloseDisplay(display_);
        tray_.stop();
        dbus_.stop();
        xvfb_.stop();
        std::error_code ignored;
        if (!home_.empty()) fs::remove_all(home_, ignored);
    }

    bool ready() const { return display_ && !bus_.empty() && tray_ready_; }

    // Gives the root a background colour and paints it, as a user's desktop
    // has a wallpaper. Xvfb's screen memory is otherwise never written under
    // a black root, and the first window shown over it pays a page fault for
    // every page of its area inside the server.
    void paint_root(unsigned long pixel) {
        if (!display_) return;
        root_pixel_ = pixel & 0xFFFFFF;
        XSetWindowBackground(display_, DefaultRootWindow(display_), pixel);
        XClearWindow(display_, DefaultRootWindow(display_));
        XSync(display_, False);
    }

    // Starts `program` and waits for its window titled `title` to show its
    // first painted frame: the time from start to that frame, or none when
    // it did not come in time. `child` is the program, still running.
    std::optional<Clock::duration> start(const fs::path& program, const std::string& title, Child& child) {
        drain_events();
        const auto start = Clock::now();
        child = Child::spawn({program.string()}, program_env());
        if (child.pid <= 0) return std::nullopt;
        if (const Window window = wait_for_map(title, start + kTimeout)) {
            if (wait_for_paint(window, start + kTimeout)) return Clock::now() - start;
        }
        return std::nullopt;
    }

    // As start(), then ends the program.
    std::optional<Clock::duration> first_frame(const fs::path& program, const std::string& title) {
        Child child;
        auto took = start(program, title, child);
        child.stop();
        return took;
    }

    // Presses Ctrl+Alt+`key` through XTest (held for 150 ms on a connection of
    // its own, as a hand would) and waits for the window titled `title` to be mapped and to
    // show the overlay's dimmed picture of the white root: the time from the
    // press to that, or none when it did not come in time.
    std::optional<Clock::duration> press_until_dimmed(const std::string& key, const std::string& title) {
        drain_events();
        const auto pressed = Clock::now();
        const auto deadline = pressed + kTimeout;
        press(key, true);
        std::thread release([this, key] {
            std::this_thread::sleep_for(150ms);
            Display* own = XOpenDisplay(display_name_.c_str());
            if (!own) return;
            for (const char* name : {key.c_str(), "Alt_L", "Control_L"})
                XTestFakeKeyEvent(own, XKeysymToKeycode(own, XStringToKeysym(name)), False, CurrentTime);
            XSync(own, False);
            XCloseDisplay(own);
        });
        std::optional<Clock::duration> took;
        if (const Window window = wait_for_map(title, deadline)) {
            // A quarter in from the corner: away from the pointer's marks in the middle.
            if (wait_for_pixel(window, deadline, dimmed_white, 0.25f)) took = Clock::now() - pressed;
        }
        release.join();
        return took;
    }

    // Presses Escape and waits for the main window titled `title` to be
    // mapped again.
    bool escape_back_to(const std::string& title) {
        drain_events();
        press("Escape", false);
        std::this_thread::sleep_for(150ms);  // held until a frame sees it
        release("Escape");
        return wait_for_map(title, Clock::now() + kTimeout) != 0;
    }

    void press(const std::string& key, bool with_ctrl_alt) {
        if (with_ctrl_alt) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), True, CurrentTime);
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Alt_L), True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(key.c_str())), True, CurrentTime);
        XSync(display_, False);
    }
    void release(const std::string& key) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(key.c_str())), False, CurrentTime);
        XSync(display_, False);
    }

    // The overlay dims the frozen picture: white turns an even grey.
    static bool dimmed_white(unsigned long pixel) {
        const unsigned long r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r == g && g == b && r > 60 && r < 220;
    }

    std::vector<std::string> base_env() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto name = entry.substr(0, entry.find('='));
            if (name == "DISPLAY" || name == "HOME" || name.starts_with("XDG_") || name == "DBUS_SESSION_BUS_ADDRESS")
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + home_.string());
        env.push_back("XDG_CONFIG_HOME=" + (home_ / ".config").string());
        env.push_back("XDG_STATE_HOME=" + (home_ / ".local/state").string());
        env.push_back("XDG_DATA_HOME=" + (home_ / ".local/share").string());
        env.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
        env.push_back("NO_AT_BRIDGE=1");
        return env;
    }

    std::vector<std::string> program_env() const {
        auto env = base_env();
        env.push_back("DISPLAY=" + display_name_);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
        return env;
    }

    void drain_events() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    bool wait_for_event(Clock::time_point deadline) {
        if (XPending(display_)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return false;
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
        return XPending(display_) > 0;
    }

    std::string title_of(Window window) {
        char* name = nullptr;
        std::string title;
        if (XFetchName(display_, window, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }

    // A top-level window of that title, mapped or not.
    bool has_window(const std::string& title) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) found = title_of(children[i]) == title;
            XFree(children);
        }
        return found;
    }

    // A window titled `title` mapped; under a window manager, which maps a
    // window inside a frame of its own, the root sees the window move into
    // that frame instead (wait_for_paint() then waits for it to show).
    Window wait_for_map(const std::string& title, Clock::time_point deadline) {
        while (wait_for_event(deadline)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && title_of(event.xmap.window) == title) return event.xmap.window;
            if (event.type == ReparentNotify && event.xreparent.parent != DefaultRootWindow(display_) &&
                title_of(event.xreparent.window) == title)
                return event.xreparent.window;
        }
        return 0;
    }

    // The window's centre pixel turns from the root's colour to painted.
    bool wait_for_paint(Window window, Clock::time_point deadline) {
        return wait_for_pixel(window, deadline, [this](unsigned long pixel) { return (pixel & 0xFFFFFF) != root_pixel_; },
                              0.5f);
    }

    // The window is viewable and its pixel at `at` of its width and height
    // passes `shown`.
    bool wait_for_pixel(Window window, Clock::time_point deadline, const std::function<bool(unsigned long)>& shown, float at) {
        while (Clock::now() < deadline) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, window, &attributes)) return false;
            if (attributes.map_state == IsViewable) {
                XImage* image = XGetImage(display_, window, int(float(attributes.width) * at), int(float(attributes.height) * at), 1, 1,
                                          AllPlanes, ZPixmap);
                const bool painted = image && shown(XGetPixel(image, 0, 0));
                if (image) XDestroyImage(image);
                if (painted) return true;
            }
            std::this_thread::sleep_for(250us);
        }
        return false;
    }

    // Runs `program` with `args` to its end: whether it ended with 0.
    bool run_to_end(const fs::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        Child child = Child::spawn(argv, program_env());
        if (child.pid <= 0) return false;
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    Display* display() const { return display_; }
    const std::string& display_name() const { return display_name_; }
    const fs::path& home() const { return home_; }

private:
    fs::path home_;
    Child xvfb_, dbus_, tray_;
    bool tray_ready_ = false;
    unsigned long root_pixel_ = 0;  // what an unpainted window shows: 0 unless paint_root gave a colour
    std::string display_name_;
    std::string bus_;
    Display* display_ = nullptr;
};

// The program measured: the Release kivo of this build, or the one named by
// KIVO_BENCH_BINARY (to set another build beside it).
inline fs::path kivo_binary() {
    const char* other = std::getenv("KIVO_BENCH_BINARY");
    return other && *other ? fs::path(other) : fs::path(KIVO_BINARY);
}

// A field of /proc/PID/status in MB (VmRSS, VmHWM).
inline double status_mb(pid_t pid, const std::string& field) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line))
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace kivo::bench
