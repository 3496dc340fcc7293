// A frame in which nothing changed, as the real frame loop runs it on a private
// X server: the main window alone, and with more windows shown beside it (a
// recording shows its bar and the frame around the region). The time is the
// UI thread's from one frame to the next; the counters are the X requests a
// frame sends and the share of frames that waited for an answer of the server.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "shell/app.hpp"
#include "shell/x11_window.hpp"
#include "test_support/private_display.hpp"

namespace kivo::shell {
namespace {

class SteadyApp final : public App {
public:
    SteadyApp(benchmark::State& state, int windows) : state_(state), windows_(windows) {}

    void ui(Gui& gui) override {
        ImGui::Begin("steady");
        ImGui::TextUnformatted("nothing changes");
        ImGui::End();
        for (int i = 0; i < windows_; ++i) show_window(gui, i);
        gui.request_repaint();
        if (!shown_) {
            // Read before the timed frames only: a window's details ask the server for its monitors.
            shown_ = all_shown(gui);
            return;
        }
        if (settling_-- > 0) return;
        count_requests();
        if (!state_.KeepRunning()) gui.context().request_quit();
    }

    void on_exit(Gui&) override {
        state_.counters["requests_per_frame"] = benchmark::Counter(double(requests_), benchmark::Counter::kAvgIterations);
        state_.counters["share_of_frames_waiting"] = benchmark::Counter(double(waits_), benchmark::Counter::kAvgIterations);
        state_.counters["windows"] = 1 + windows_;
    }

private:
    void show_window(Gui& gui, int i) {
        ViewportOptions options;
        options.title = "steady-" + std::to_string(i);
        options.inner_size = ImVec2(200, 60);
        options.position = ImVec2(500.0f + 220.0f * float(i), 300.0f);
        options.decorations = false;
        gui.show_viewport(Id(options.title), options, [](Gui&) { ImGui::TextUnformatted("beside"); });
    }

    bool all_shown(Gui& gui) const {
        for (int i = 0; i < windows_; ++i) {
            const auto info = gui.viewport_info(Id("steady-" + std::to_string(i)));
            if (!info || !info->visible) return false;
        }
        const auto main = gui.viewport_info();
        return main && main->visible;
    }

    void count_requests() {
        const x11::RequestMarks now = x11::request_marks();
        if (last_.next != 0) {
            requests_ += now.next - last_.next;
            waits_ += now.handled >= last_.next ? 1 : 0;
        }
        last_ = now;
    }

    benchmark::State& state_;
    int windows_;
    bool shown_ = false;
    int settling_ = 10;
    x11::RequestMarks last_;
    unsigned long requests_ = 0, waits_ = 0;
};

void BM_SteadyFrame(benchmark::State& state) {
    // One server for every run, kept between them.
    static test_support::PrivateXvfb server;
    static const bool display = server.start({}) && ::setenv("DISPLAY", server.display().c_str(), 1) == 0;
    if (!display) {
        state.SkipWithError("no private display");
        return;
    }
    RunOptions options;
    options.main_window.title = "steady-main-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(400, 300);
    options.main_window.position = ImVec2(40, 40);
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> {
        return std::make_unique<SteadyApp>(state, int(state.range(0)));
    });
    if (!ran) state.SkipWithError(ran.error().full().c_str());
}
BENCHMARK(BM_SteadyFrame)->Arg(0)->Arg(2)->Arg(5)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kivo::shell
