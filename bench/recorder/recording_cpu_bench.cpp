// Recording costs what a recorder costs, as a user drives it: the Release
// kivo on a private 1920 x 1080 desktop with openbox and a tray, a page
// scrolling over the whole screen 30 times a second, Ctrl+Alt+R, a region
// dragged on the selection overlay, KIVO_BENCH_SECONDS of recording (20 by
// default) at 30 fps, Ctrl+Alt+R again, and the file saved; beside it, over
// the same seconds, ffmpeg's x11grab with libx264 at the recorder's preset,
// tune and bit rate records the same pixels: both see the same page and the
// same busy machine, whatever else runs on it. KIVO_BENCH_LOAD processes
// spin beside them (`yes`, 8 by default).
//
// Two drags: one of even sides ending on the region's top-left corner, one
// ending on the screen's last pixel, whose sides are odd (the file holds the
// even size inside it).
//
// Counters: the processor time of the whole kivo process (every thread) per
// frame due while both recorded, ffmpeg's, their ratio, and each per distinct
// frame kept; the distinct frames of
// the first KIVO_BENCH_SECONDS of each file (repeats taken out by mpdecimate,
// the same way for both) and their ratio; the frames kivo's capture thread
// sent, dropped and skipped; the file's size; the time from Stop to the
// saved file; the load average at each Stop.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/managed_desk.hpp"
#include "beside_ffmpeg.hpp"
#include "page_scroller.hpp"
#include "test_support/process.hpp"

namespace kivo::bench {
namespace {

using recorder::bench_setting;

constexpr std::uint32_t kFps = 30;
constexpr const char* kSettings =
    R"({"video_fps": 30, "video_format": "Mp4", "focus_after_capture": false})";

// From where the button goes down to where it comes up.
struct Drag {
    int x0, y0, x1, y1;
};
constexpr Drag kDrags[] = {
    {1820, 980, 100, 100},   // 1720 x 880, up to the top-left corner
    {100, 100, 1919, 1079},  // 1819 x 979, down to the screen's last pixel
};

std::chrono::seconds recording_length() { return std::chrono::seconds(bench_setting("KIVO_BENCH_SECONDS", 20, 2)); }

struct Recorded {
    double cpu_s = 0;        // over the measured span
    double span_s = 0;       // the measured span
    double distinct = 0;     // frames in the file's first seconds, repeats out
    double stop_to_saved_s = 0;
    double load = 0;         // the load average at Stop
    double file_mb = 0;
    std::uint32_t width = 0, height = 0;  // the file's
};

// The frames of the first `seconds` of `video` that differ from the frame
// kept before them.
double distinct_frames(const fs::path& video, std::chrono::seconds seconds) {
    const auto r = test_support::run_process({"ffmpeg", "-v", "error", "-i", video.string(), "-t",
                                              std::to_string(seconds.count()), "-vf", "mpdecimate", "-fps_mode",
                                              "vfr", "-f", "framecrc", "-"});
    if (r.status != 0) return 0;
    std::istringstream lines(r.out);
    double frames = 0;
    for (std::string line; std::getline(lines, line);) frames += !line.empty() && line[0] != '#';
    return frames;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> video_size(const fs::path& video) {
    const auto r = test_support::run_process({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "stream=width,height", "-of", "csv=p=0:s=x", video.string()});
    std::uint32_t w = 0, h = 0;
    char x = 0;
    std::istringstream in(r.out);
    if (r.status != 0 || !(in >> w >> x >> h)) return std::nullopt;
    return std::pair(w, h);
}

// The processor time each of `pids` takes while the current thread sleeps `length`.
void measure_span(const std::vector<std::pair<pid_t, Recorded*>>& pids, std::chrono::seconds length) {
    std::vector<double> before;
    for (const auto& [pid, r] : pids) before.push_back(cpu_seconds(pid));
    const auto from = Clock::now();
    std::this_thread::sleep_for(length);
    const double span = std::chrono::duration<double>(Clock::now() - from).count();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        pids[i].second->cpu_s = cpu_seconds(pids[i].first) - before[i];
        pids[i].second->span_s = span;
    }
}

// The one finished video in `folder` with no part file beside it, once kivo
// shows its main window again.
std::optional<fs::path> saved_video(ManagedDesk& desk, const fs::path& folder) {
    const auto deadline = Clock::now() + 2 * kTimeout;
    while (Clock::now() < deadline) {
        std::optional<fs::path> video;
        bool parts = false;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".part")) parts = true;
            else if (name.ends_with(".mp4") && fs::file_size(e.path()) > 0) video = e.path();
        }
        if (video && !parts &&
            desk.wait_for_window("Kivo", [](const Placed& p) { return p.width > 400; }, 0s))
            return video;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// Waits until `pid` has settled after its start: half a second in which it
// used less than a twentieth of a processor. The fonts and pictures a program
// prepares in the background after its first frame are no part of what a
// recording costs: a user records some time after the program started.
bool wait_until_idle(pid_t pid) {
    const auto deadline = Clock::now() + 2 * kTimeout;
    while (Clock::now() < deadline) {
        const double before = cpu_seconds(pid);
        std::this_thread::sleep_for(500ms);
        if (cpu_seconds(pid) - before < 0.025) return true;
    }
    return false;
}

bool is_bar(const Placed& p) { return p.width == 340 && p.height == 52; }

// Ctrl+Alt+R until the overlay shows: the shortcut is taken once kivo has
// grabbed its keys, which may come after its window.
std::optional<Placed> open_overlay(ManagedDesk& desk) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        desk.shortcut("r");
        if (auto overlay = desk.wait_for_window("Kivo overlay 1", [](const Placed& p) { return p.width > 1000; }, 10s))
            return overlay;
    }
    return std::nullopt;
}

struct KivoRun {
    Recorded recorded;
    double sent = 0, dropped = 0, skipped = 0;
    std::optional<fs::path> video;
};

// The sent, dropped and skipped counts of kivo's last recording, from its log.
void read_capture_counts(const fs::path& log, KivoRun& run) {
    std::ifstream in(log);
    std::string line;
    const std::string key = "recording ended: ";
    while (std::getline(in, line)) {
        const auto at = line.find(key);
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + key.size()));
        std::string skip;
        words >> run.sent >> skip >> skip >> run.dropped >> skip >> run.skipped;
    }
}

// ffmpeg recording `width` x `height` pixels at `x`, `y` into `out`, once it
// has written its first frame.
std::optional<Child> start_ffmpeg(ManagedDesk& desk, int x, int y, std::uint32_t width, std::uint32_t height,
                                  const fs::path& out) {
    const fs::path progress = out.string() + ".progress";
    Child ffmpeg = Child::spawn(
        recorder::x11grab_command(desk.display_name(), x, y, width, height, kFps, out, progress), desk.base_env());
    const auto deadline = Clock::now() + kTimeout;
    while (ffmpeg.pid > 0 && recorder::ffmpeg_progress(progress, "frame") < 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (ffmpeg.pid > 0 && recorder::ffmpeg_progress(progress, "frame") >= 1) return ffmpeg;
    ffmpeg.stop();
    return std::nullopt;
}

// ffmpeg's own Stop (SIGINT): it finishes the file.
bool stop_ffmpeg(Child& ffmpeg, const fs::path& out) {
    ::kill(ffmpeg.pid, SIGINT);
    int status = 0;
    ::waitpid(ffmpeg.pid, &status, 0);
    ffmpeg.pid = -1;
    return fs::exists(out) && fs::file_size(out) > 0;
}

// kivo records the drag's region through its overlay while ffmpeg records
// the pixels kivo's file holds (its even sides) at the region's top-left.
std::optional<std::string> record_side_by_side(ManagedDesk& desk, const Drag& drag, KivoRun& run,
                                               const fs::path& ffmpeg_out, Recorded& theirs) {
    const fs::path folder = desk.home() / "Pictures" / "Kivo";
    fs::create_directories(folder);
    const fs::path log = desk.home() / "kivo.log";
    Child kivo = Child::spawn({kivo_binary().string()}, desk.program_env(), -1, log.string());
    const auto fail = [&](const char* why) -> std::optional<std::string> {
        kivo.stop();
        return why;
    };
    const auto main = desk.wait_for_window("Kivo");
    if (!main || !desk.wait_for_paint(main->id, Clock::now() + kTimeout)) return fail("kivo did not show its window");
    if (!wait_until_idle(kivo.pid)) return fail("kivo did not settle after its start");
    if (!open_overlay(desk)) return fail("the shortcut did not open the overlay");
    desk.drag(drag.x0, drag.y0, drag.x1, drag.y1);
    if (!desk.wait_for_window("Kivo", is_bar)) return fail("the recording bar did not show");
    auto ffmpeg = start_ffmpeg(desk, std::min(drag.x0, drag.x1), std::min(drag.y0, drag.y1),
                               std::uint32_t(std::abs(drag.x1 - drag.x0)) & ~1u,
                               std::uint32_t(std::abs(drag.y1 - drag.y0)) & ~1u, ffmpeg_out);
    if (!ffmpeg) return fail("ffmpeg did not record");
    measure_span({{kivo.pid, &run.recorded}, {ffmpeg->pid, &theirs}}, recording_length());
    run.recorded.load = theirs.load = load_average();
    const auto stopped = Clock::now();
    desk.shortcut("r");
    const bool ffmpeg_saved = stop_ffmpeg(*ffmpeg, ffmpeg_out);
    theirs.stop_to_saved_s = std::chrono::duration<double>(Clock::now() - stopped).count();
    run.video = saved_video(desk, folder);
    run.recorded.stop_to_saved_s = std::chrono::duration<double>(Clock::now() - stopped).count();
    kivo.stop();
    if (!run.video) return "kivo did not save the video";
    if (!ffmpeg_saved) return "ffmpeg wrote no video";
    read_capture_counts(log, run);
    return std::nullopt;
}

void describe(const fs::path& video, Recorded& r) {
    r.distinct = distinct_frames(video, recording_length());
    r.file_mb = double(fs::file_size(video)) / 1e6;
    if (const auto size = video_size(video)) std::tie(r.width, r.height) = *size;
}

void BM_RecordingThroughTheOverlayAgainstFfmpeg(benchmark::State& state) {
    const Drag drag = kDrags[state.range(0)];
    KivoRun kivo;
    Recorded ffmpeg;
    for (auto _ : state) {
        ManagedDesk desk;
        if (!desk.managed()) return state.SkipWithError("the private desktop did not start");
        {
            const fs::path settings = desk.home() / ".config" / "Kivo" / "settings.json";
            fs::create_directories(settings.parent_path());
            std::ofstream(settings) << kSettings;
        }
        // Forked while this process runs no thread.
        const pid_t scroller = recorder::start_scroller(desk.display_name());
        const recorder::Load spinning(recorder::bench_load());
        const fs::path theirs = desk.home() / "ffmpeg.mp4";
        const auto error = record_side_by_side(desk, drag, kivo, theirs, ffmpeg);
        if (!error) {
            describe(*kivo.video, kivo.recorded);
            describe(theirs, ffmpeg);
        }
        recorder::end_process(scroller);
        if (error) return state.SkipWithError(error->c_str());
        state.SetIterationTime(kivo.recorded.cpu_s);
    }
    const auto per_frame_ms = [](const Recorded& r) { return r.cpu_s * 1000 / (r.span_s * kFps); };
    const double kivo_ms = per_frame_ms(kivo.recorded), ffmpeg_ms = per_frame_ms(ffmpeg);
    state.counters["region_width"] = std::abs(drag.x1 - drag.x0);
    state.counters["region_height"] = std::abs(drag.y1 - drag.y0);
    state.counters["file_width"] = kivo.recorded.width;
    state.counters["file_height"] = kivo.recorded.height;
    state.counters["kivo_cpu_ms_per_frame"] = kivo_ms;
    state.counters["ffmpeg_cpu_ms_per_frame"] = ffmpeg_ms;
    state.counters["cpu_ratio"] = ffmpeg_ms > 0 ? kivo_ms / ffmpeg_ms : 0;
    const auto per_kept_ms = [](const Recorded& r) {
        return r.distinct > 0 ? r.cpu_s * 1000 * (double(recording_length().count()) / r.span_s) / r.distinct : 0;
    };
    state.counters["kivo_cpu_ms_per_distinct"] = per_kept_ms(kivo.recorded);
    state.counters["ffmpeg_cpu_ms_per_distinct"] = per_kept_ms(ffmpeg);
    state.counters["kivo_distinct_frames"] = kivo.recorded.distinct;
    state.counters["ffmpeg_distinct_frames"] = ffmpeg.distinct;
    state.counters["distinct_ratio"] = ffmpeg.distinct > 0 ? kivo.recorded.distinct / ffmpeg.distinct : 0;
    state.counters["frames_due"] = double(recording_length().count() * kFps);
    state.counters["sent"] = kivo.sent;
    state.counters["dropped"] = kivo.dropped;
    state.counters["skipped"] = kivo.skipped;
    state.counters["kivo_mb"] = kivo.recorded.file_mb;
    state.counters["ffmpeg_mb"] = ffmpeg.file_mb;
    state.counters["kivo_stop_to_saved_ms"] = kivo.recorded.stop_to_saved_s * 1000;
    state.counters["ffmpeg_stop_to_saved_ms"] = ffmpeg.stop_to_saved_s * 1000;
    state.counters["load"] = kivo.recorded.load;
    state.counters["spinners"] = recorder::bench_load();
}
BENCHMARK(BM_RecordingThroughTheOverlayAgainstFfmpeg)
    ->ArgName("odd")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace kivo::bench
