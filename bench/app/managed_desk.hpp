#pragma once
// The private desktop with openbox managing its windows, as a user's has:
// its windows found through the window manager's frames, clicks and drags
// through XTest with a hand's pauses, and what the benchmarks that measure a
// whole program's processor time read beside it.

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/private_desk.hpp"
#include "test_support/cpu_time.hpp"

namespace kivo::bench {

inline double load_average() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

inline double cpu_seconds(pid_t pid) { return test_support::process_cpu_time(pid).seconds(); }

struct Placed {
    ::Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

class ManagedDesk : public Desk {
public:
    // `screen`: as Desk's; `with_window_manager` false leaves the server bare.
    explicit ManagedDesk(std::string screen = {}, bool with_window_manager = true) : Desk(false, std::move(screen)) {
        if (!ready() || !with_window_manager) return;
        // Windows come and go while the tree is searched: one gone between
        // the listing and the question about it is no fault.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        window_manager_ = Child::spawn({"openbox"}, program_env());
        const Atom check = XInternAtom(display(), "_NET_SUPPORTING_WM_CHECK", False);
        const auto deadline = Clock::now() + kTimeout;
        while (Clock::now() < deadline && !managed_) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display(), DefaultRootWindow(display()), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data);
            managed_ = data && count > 0;
            if (data) XFree(data);
            if (!managed_) std::this_thread::sleep_for(10ms);
        }
    }
    ~ManagedDesk() { window_manager_.stop(); }

    bool managed() const { return ready() && managed_; }
    // Ready, with the window manager when one was asked for.
    bool ready_as_asked() const { return ready() && (managed_ || window_manager_.pid <= 0); }

    // A viewable window titled `title` anywhere under the root (openbox
    // puts each in a frame of its own) whose place `fits`, once it shows;
    // none when it did not within `patience`.
    std::optional<Placed> wait_for_window(
        const std::string& title, const std::function<bool(const Placed&)>& fits = [](const Placed& p) {
            return p.width > 200;
        }, Clock::duration patience = kTimeout) {
        const auto deadline = Clock::now() + patience;
        for (;;) {
            if (auto found = find(DefaultRootWindow(display()), title, fits, 3)) return found;
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Pointer steps through XTest, each followed by a pause so that it
    // reaches a frame of its own, as a hand's would.
    void move(int x, int y) {
        XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
        XSync(display(), False);
        std::this_thread::sleep_for(150ms);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display(), 1, down ? True : False, CurrentTime);
        XSync(display(), False);
        std::this_thread::sleep_for(150ms);
    }
    void drag(int x0, int y0, int x1, int y1) {
        move(x0, y0);
        button(true);
        move((x0 + x1) / 2, (y0 + y1) / 2);
        move(x1, y1);
        button(false);
    }

    void click(int x, int y) {
        move(x, y);
        button(true);
        button(false);
        // Off the window, as a user watching leaves it.
        move(0, DisplayHeight(display(), DefaultScreen(display())) - 1);
    }

    // Ctrl+Alt+`key`, held as a hand holds it: a frame loop only sees a key
    // that stays down until its next frame.
    void shortcut(const std::string& key) {
        press(key, true);
        std::this_thread::sleep_for(150ms);
        for (const char* name : {key.c_str(), "Alt_L", "Control_L"}) release(name);
    }

private:
    std::optional<Placed> find(::Window from, const std::string& title, const std::function<bool(const Placed&)>& fits,
                               int depth) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Placed> found;
        if (!XQueryTree(display(), from, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display(), children[i], &a) || a.map_state != IsViewable) continue;
            Placed placed{children[i], 0, 0, a.width, a.height};
            ::Window child = 0;
            if (title_of(children[i]) == title &&
                XTranslateCoordinates(display(), children[i], root, 0, 0, &placed.x, &placed.y, &child) &&
                fits(placed))
                found = placed;
            else if (depth > 0)
                found = find(children[i], title, fits, depth - 1);
        }
        if (children) XFree(children);
        return found;
    }

    Child window_manager_;
    bool managed_ = false;
};

}  // namespace kivo::bench
