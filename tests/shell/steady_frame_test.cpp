// A frame in which nothing changed asks the X server nothing it has to wait
// for, however many windows are open: what the shell needs of its windows
// (shown or not, where, how large, focused, the pointer over them, the
// monitors) is kept from their events, and the pointer's shape is set only
// when it changes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "shell/app.hpp"
#include "shell/input.hpp"
#include "shell/x11_window.hpp"
#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"

namespace kivo::shell {
namespace {

// One frame to the next as the shell's connection saw it.
struct FrameStep {
    unsigned long requests = 0;  // sent between the two frames
    bool waited = false;         // one of them was answered before the next frame
};

struct Steady {
    bool pointer_seen = false;
    std::vector<FrameStep> steps;
};

// The main window and two more, the pointer resting over the main window; once
// ImGui sees the pointer and a few frames have settled, the frames that
// follow (each asking for the next, nothing else happening) are measured.
class SteadyApp final : public App {
public:
    SteadyApp(Steady& steady, std::string title) : steady_(steady), title_(std::move(title)) {}
    ~SteadyApp() override {
        if (display_) XCloseDisplay(display_);
    }

    void ui(Gui& gui) override {
        ++frame_;
        ImGui::Begin("steady");
        ImGui::TextUnformatted("nothing changes");
        ImGui::End();
        for (const char* name : {"first", "second"}) show_window(gui, name);
        if (!pointer_moved_ && windows_shown(gui)) move_pointer_over_main(gui);
        if (pointer_moved_ && !steady_.pointer_seen && pointer_position()) {
            steady_.pointer_seen = true;
            measured_from_ = frame_ + kSettlingFrames;
        }
        measure(gui);
        if (steady_.steps.size() >= kMeasuredSteps || frame_ > kMostFrames) gui.context().request_quit();
        gui.request_repaint();
    }

private:
    static constexpr int kSettlingFrames = 3;
    static constexpr std::size_t kMeasuredSteps = 10;
    static constexpr int kMostFrames = 5000;

    void show_window(Gui& gui, const char* name) {
        ViewportOptions options;
        options.title = title_ + "-" + name;
        options.inner_size = ImVec2(160, 90);
        options.position = ImVec2(name[0] == 'f' ? 500.0f : 700.0f, 300.0f);
        gui.show_viewport(Id(name), options, [name](Gui&) { ImGui::TextUnformatted(name); });
    }

    bool windows_shown(Gui& gui) {
        for (Id id : {kMainViewport, Id("first"), Id("second")}) {
            const auto info = gui.viewport_info(id);
            if (!info || !info->visible) return false;
        }
        return true;
    }

    void move_pointer_over_main(Gui& gui) {
        const auto main = gui.viewport_info();
        display_ = XOpenDisplay(nullptr);
        if (!display_ || !main) return;
        XTestFakeMotionEvent(display_, -1, int(main->inner_position.x) + 30, int(main->inner_position.y) + 30,
                             CurrentTime);
        XFlush(display_);
        pointer_moved_ = true;
    }

    void measure(Gui& gui) {
        if (!measured_from_ || frame_ < *measured_from_) return;
        // The application reads its main window's details at every frame.
        if (!gui.viewport_info()) return;
        const x11::RequestMarks now = x11::request_marks();
        if (last_) steady_.steps.push_back({now.next - last_->next, now.handled >= last_->next});
        last_ = now;
    }

    Steady& steady_;
    std::string title_;
    Display* display_ = nullptr;
    int frame_ = 0;
    bool pointer_moved_ = false;
    std::optional<int> measured_from_;
    std::optional<x11::RequestMarks> last_;
};

TEST(SteadyFrame, WaitsForNoAnswerOfTheServerAndSendsItNothing) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    Steady steady;
    RunOptions options;
    options.main_window.title = "kivo-shell-steady-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    options.main_window.position = ImVec2(40, 40);
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> {
        return std::make_unique<SteadyApp>(steady, options.main_window.title);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(steady.pointer_seen) << "ImGui never saw the pointer over the main window";
    ASSERT_FALSE(steady.steps.empty());
    std::size_t waited = 0;
    unsigned long requests = 0;
    for (const FrameStep& step : steady.steps) {
        waited += step.waited ? 1 : 0;
        requests += step.requests;
    }
    EXPECT_EQ(waited, 0u) << "frames that waited for the server, of " << steady.steps.size();
    EXPECT_EQ(requests, 0u) << "requests sent in " << steady.steps.size() << " frames";
}

// Another client moves and resizes the main window under the resting pointer
// (which stays over it: no event tells of the pointer),
// then unmaps a second window: the shell, which no longer asks the server at
// every frame, still sees each window where and as it is, and the pointer
// where it now is in the window.
struct Followed {
    std::optional<ViewportInfo> moved, unmapped;
    std::optional<ImVec2> pointer_before, pointer_after;
};

class FollowApp final : public App {
public:
    explicit FollowApp(Followed& seen) : seen_(seen) {}
    ~FollowApp() override {
        if (display_) XCloseDisplay(display_);
    }

    void ui(Gui& gui) override {
        ImGui::Begin("follow");
        ImGui::TextUnformatted("followed");
        ImGui::End();
        ViewportOptions other;
        other.title = "kivo-shell-follow-other-" + std::to_string(::getpid());
        other.inner_size = ImVec2(120, 80);
        other.position = ImVec2(600, 400);
        gui.show_viewport(Id("other"), other, [](Gui&) { ImGui::TextUnformatted("other"); });
        step(gui);
        if (++frames_ > kMostFrames || done_) gui.context().request_quit();
        gui.request_repaint();
    }

private:
    static constexpr int kMostFrames = 5000;
    static constexpr float kPointerX = 30, kPointerY = 30;  // in the main window
    static constexpr int kMovedX = 20, kMovedY = 30, kWidth = 260, kHeight = 180;

    void step(Gui& gui) {
        const auto main = gui.viewport_info();
        const auto other = gui.viewport_info(Id("other"));
        if (!main || !other) return;
        if (!display_) {
            if (!main->visible || !other->visible) return;
            display_ = XOpenDisplay(nullptr);
            if (!display_) return;
            XTestFakeMotionEvent(display_, -1, int(main->inner_position.x + kPointerX),
                                 int(main->inner_position.y + kPointerY), CurrentTime);
            XFlush(display_);
        } else if (!seen_.pointer_before) {
            // The motion has reached ImGui.
            const auto at = pointer_position();
            if (!at || at->x != kPointerX || at->y != kPointerY) return;
            seen_.pointer_before = at;
            XMoveResizeWindow(display_, main->native_id, kMovedX, kMovedY, kWidth, kHeight);
            XFlush(display_);
        } else if (!seen_.moved) {
            if (main->inner_position.x != kMovedX || main->inner_size.x != kWidth) return;
            seen_.moved = main;
            XUnmapWindow(display_, other->native_id);
            XFlush(display_);
        } else if (!seen_.unmapped) {
            // The pointer did not move; the window under it did.
            seen_.pointer_after = pointer_position();
            if (other->visible) return;
            seen_.unmapped = other;
            done_ = true;
        }
    }

    Followed& seen_;
    Display* display_ = nullptr;
    int frames_ = 0;
    bool done_ = false;
};

TEST(SteadyFrame, SeesWhatAnotherClientDoesToItsWindows) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    Followed seen;
    RunOptions options;
    options.main_window.title = "kivo-shell-follow-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    options.main_window.position = ImVec2(40, 40);
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> { return std::make_unique<FollowApp>(seen); });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(seen.moved.has_value()) << "the moved and resized main window was never seen so";
    EXPECT_EQ(seen.moved->inner_position.y, 30);
    EXPECT_EQ(seen.moved->inner_size.y, 180);
    ASSERT_TRUE(seen.unmapped.has_value()) << "the unmapped window was never seen hidden";
    EXPECT_FALSE(seen.unmapped->visible);
    ASSERT_TRUE(seen.pointer_before.has_value());
    ASSERT_TRUE(seen.pointer_after.has_value());
    // From (40, 40) to (20, 30), still under the pointer, which is now 20 and
    // 10 further right and down in it.
    EXPECT_EQ(seen.pointer_after->x, seen.pointer_before->x + 20);
    EXPECT_EQ(seen.pointer_after->y, seen.pointer_before->y + 10);
}

}  // namespace
}  // namespace kivo::shell
