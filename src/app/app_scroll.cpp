// Scrolling capture in the application: the worker started on the X11
// desktop, and its messages taken one a frame while it runs.

#include <thread>

#include "app/app.hpp"
#include "capture/monitors.hpp"
#include "capture/points.hpp"
#include "core/log.hpp"
#include "core/thread.hpp"
#include "platform/screen_grab.hpp"
#include "platform/xtest_input.hpp"

namespace kivo::app {

namespace {

using namespace std::chrono_literals;

// Puts XTest behind the interface the scrolling worker drives. Errors pass through unchanged for
// the worker to handle.
class XTestControl final : public scroll::InputControl {
public:
    explicit XTestControl(platform::XTestInput input) : input_(std::move(input)) {}
    Result<void> move_pointer(std::int32_t x, std::int32_t y) override { return input_.move_pointer(x, y); }
    Result<void> wheel(std::int32_t delta) override { return input_.wheel(delta); }

private:
    platform::XTestInput input_;
};

class X11Desktop final : public scroll::ScrollDesktop {
public:
    // The answer carries a grab function holding its own copy of the monitor, so it stays usable
    // after this call returns.
    std::optional<scroll::ScrollMonitor> monitor_at_origin(std::int32_t x, std::int32_t y) override {
        auto monitor = capture::monitor_at_origin({x, y});
        if (!monitor) return std::nullopt;
        return scroll::ScrollMonitor{
            capture::desktop_scale(), [m = *monitor](const scroll::PixelRect& r) -> Result<RgbaImage> {
                RgbaImage out;
                // The rectangle counts from the monitor's corner, the grab from the desktop's: on
                // a monitor at x 1920, a rectangle at x 100 is grabbed at 2020.
                auto grabbed = platform::grab_screen(m.x + std::int32_t(r.x), m.y + std::int32_t(r.y), r.width,
                                                     r.height, out);
                if (!grabbed) return fail(std::move(grabbed.error()));
                return out;
            }};
    }
    Result<std::unique_ptr<scroll::InputControl>> open_input() override {
        auto input = platform::XTestInput::open();
        if (!input) return fail(std::move(input.error()));
        return std::unique_ptr<scroll::InputControl>(std::make_unique<XTestControl>(std::move(*input)));
    }
    // Blocks only the worker's thread, not the UI.
    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

// The desktop object lives on the worker's own stack for the whole run. Nothing joins the thread:
// its results come back through the job's channel.
void start_x11_scroll_capture(scroll::ScrollJob job) {
    spawn("scroll_capture", [job = std::move(job)]() mutable {
        X11Desktop desktop;
        scroll::scroll_capture_thread(std::move(job), desktop);
    }).detach();
}

void App::start_scroll_capture(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& r) {
    hide_main_window(gui);
    auto [sender, receiver] = channel<scroll::ScrollMessage>();
    // No minimum size here: the worker enforces its own.
    const capture::WholeSpan across = capture::whole_span(r.x0, r.x1, chosen.shot.width);
    const capture::WholeSpan down = capture::whole_span(r.y0, r.y1, chosen.shot.height);
    // The region is relative to the monitor, so the monitor's origin travels with it.
    services.start_scroll(scroll::ScrollJob{std::move(sender), gui.context().waker(), chosen.shot.x, chosen.shot.y,
                                            across.start, down.start, across.length, down.length});
    mode = mode::ScrollFinishing{std::move(receiver)};
}

// Takes at most one message a call, so it has to run on each frame until the mode changes.
void App::poll_scroll(shell::Gui& gui) {
    auto* finishing = std::get_if<mode::ScrollFinishing>(&mode);
    if (!finishing) return;
    auto message = finishing->messages.try_recv();
    if (!message) {
        // Empty means the worker still holds its sender. Otherwise it ended without a result, and
        // the main window must come back or the user would be left without one.
        if (message.error() == TryRecvError::Empty) {
            gui.request_repaint_after(100ms);
            return;
        }
        mode = mode::Idle{};
        restore_main_window(gui, true);
        return;
    }
    // Progress goes to the log alone. The short delay keeps queued messages moving: four of them
    // take about 200 ms if nothing else wakes the window.
    if (auto* progress = std::get_if<scroll::Progress>(&*message)) {
        log::target("kivo::app")->debug("{}", progress->text);
        gui.request_repaint_after(50ms);
        return;
    }
    auto& done = std::get<scroll::Done>(*message);
    // This destroys the receiver, so finishing must not be used from here on. The result stays
    // valid, as it belongs to the local message.
    mode = mode::Idle{};
    if (!done.result) {
        restore_main_window(gui, true);
        set_error("Scrolling capture failed: " + done.result.error().full());
        return;
    }
    finish_capture(gui, std::move(*done.result));
}

}  // namespace kivo::app
