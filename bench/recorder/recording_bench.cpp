// A 1080p30 recording of a scrolling page by the recording's capture and
// encoder threads against ffmpeg's x11grab with libx264 at the same preset,
// tune and bit rate, on one private display, in one run: the CPU time per
// frame of each, the frames the capture thread dropped (channel full) and
// skipped (late), the frames each file kept, the minor page faults per frame
// of ours (from the first second on, and in the second half alone), and the
// time from Stop to the finished file. Both record on a busy machine:
// KIVO_BENCH_LOAD processes spinning beside them (`yes` into /dev/null, 8 by
// default, 0 for none).
// KIVO_BENCH_SECONDS sets the length of each recording (60 by default).

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/recording_screen.hpp"
#include "recorder/mp4_writer.hpp"
#include "recorder/recording.hpp"
#include "beside_ffmpeg.hpp"
#include "page_scroller.hpp"

extern char** environ;

namespace kivo::recorder {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kFps = 30;

double cpu_seconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

std::chrono::seconds recording_length() { return std::chrono::seconds(bench_setting("KIVO_BENCH_SECONDS", 60, 1)); }

// A private X server of 1920 x 1080 pixels; its display name in $DISPLAY.
struct PrivateServer {
    pid_t pid = -1;
    PrivateServer() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid = spawn_process({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~PrivateServer() { end_process(pid); }
};

struct Outcome {
    double cpu_s = 0;
    double stop_to_saved_s = 0;
    double minor_faults = 0;  // per frame sent, from the first second on
    double minor_faults_second_half = 0;  // per frame sent, in the second half
    double frames_kept = 0;
    bool ok = false;
};

Outcome record_with_threads(const fs::path& out, std::chrono::seconds length, RecordingCounters& counted) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    auto flags = std::make_shared<RecordingFlags>();
    flags->bar_shown = true;
    auto [frames_tx, frames_rx] = frame_channel();
    RecordingSettings settings;
    settings.frames = std::move(frames_tx);
    settings.flags = flags;
    settings.fps = kFps;
    settings.max_width = kWidth;
    settings.region = {0, 0, kWidth, kHeight};
    auto counters = settings.counters;
    auto capture = spawn("rec-capture", [s = std::move(settings)]() mutable {
        auto screen = app::x11_recording_screen();
        return recording_capture_thread(std::move(s), *screen);
    });
    RecordingOutput output{std::move(frames_rx), out, flags, std::move(capture), 256, kFps, false};
    auto encoder = spawn("rec-encoder", [o = std::move(output)]() mutable { return recording_encoder_thread(std::move(o)); });
    // Page faults from the first second of frames sent on, once the encoder
    // and the frame buffers are in place, to Stop.
    const auto started = SteadyClock::now();
    while (counters->sent.load() < kFps && SteadyClock::now() < started + length) std::this_thread::sleep_for(10ms);
    rusage settled{};
    ::getrusage(RUSAGE_SELF, &settled);
    const std::uint64_t sent_settled = counters->sent.load();
    // The second half: every buffer, x264's own included, has reached its size.
    std::this_thread::sleep_until(started + length / 2);
    rusage halfway{};
    ::getrusage(RUSAGE_SELF, &halfway);
    const std::uint64_t sent_halfway = counters->sent.load();
    std::this_thread::sleep_until(started + length);
    rusage at_stop{};
    ::getrusage(RUSAGE_SELF, &at_stop);
    const std::uint64_t sent_at_stop = counters->sent.load();
    const auto stopped = SteadyClock::now();
    flags->stop = true;
    auto saved = encoder.join();
    Outcome outcome;
    outcome.stop_to_saved_s = std::chrono::duration<double>(SteadyClock::now() - stopped).count();
    ::getrusage(RUSAGE_SELF, &after);
    outcome.cpu_s = cpu_seconds(after) - cpu_seconds(before);
    const auto faults_per_frame_since = [&](const rusage& from, std::uint64_t sent_then) {
        return sent_at_stop > sent_then ? double(at_stop.ru_minflt - from.ru_minflt) / double(sent_at_stop - sent_then) : 0;
    };
    outcome.minor_faults = faults_per_frame_since(settled, sent_settled);
    outcome.minor_faults_second_half = faults_per_frame_since(halfway, sent_halfway);
    outcome.ok = saved && *saved;
    outcome.frames_kept = double(counters->sent.load());  // the grabs that reached the writer
    counted.sent = counters->sent.load();
    counted.dropped = counters->dropped.load();
    counted.skipped = counters->skipped.load();
    return outcome;
}

Outcome record_with_ffmpeg(const fs::path& out, std::chrono::seconds length) {
    const fs::path progress = out.string() + ".progress";
    const pid_t pid = spawn_process(x11grab_command(std::getenv("DISPLAY"), 0, 0, kWidth, kHeight, kFps, out, progress));
    Outcome outcome;
    if (pid <= 0) return outcome;
    std::this_thread::sleep_for(length);
    const auto stopped = SteadyClock::now();
    ::kill(pid, SIGINT);  // ffmpeg's own Stop: it finishes the file
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    outcome.stop_to_saved_s = std::chrono::duration<double>(SteadyClock::now() - stopped).count();
    outcome.cpu_s = cpu_seconds(usage);
    outcome.ok = fs::exists(out) && fs::file_size(out) > 0;
    outcome.frames_kept = ffmpeg_frames_kept(progress);
    return outcome;
}

// One server and one scrolling page for the whole program: the grab's
// connection to the server outlives a repetition.
struct Desk {
    PrivateServer server;
    pid_t scroller = start_scroller();
    Desk() { std::this_thread::sleep_for(3s); }  // the page is drawn and scrolling
    ~Desk() { end_process(scroller); }
};

void BM_RecordingAgainstFfmpegX11grab(benchmark::State& state) {
    static Desk desk;
    const auto length = recording_length();
    const fs::path dir = fs::temp_directory_path() / ("kivo-recording-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Outcome ours, theirs;
    RecordingCounters counted;
    const int load = bench_load();
    const Load spinning(load);
    for (auto _ : state) {
        fs::remove(dir / "kivo.mp4");
        fs::remove(dir / "ffmpeg.mp4");
        ours = record_with_threads(dir / "kivo.mp4", length, counted);
        theirs = record_with_ffmpeg(dir / "ffmpeg.mp4", length);
        if (!ours.ok) state.SkipWithError("the recording failed");
        if (!theirs.ok) state.SkipWithError("ffmpeg failed");
    }
    const double frames = double(length.count()) * kFps;
    state.counters["kivo_cpu_ms_per_frame"] = ours.cpu_s * 1000 / frames;
    state.counters["ffmpeg_cpu_ms_per_frame"] = theirs.cpu_s * 1000 / frames;
    state.counters["cpu_ratio"] = ours.cpu_s / theirs.cpu_s;
    state.counters["load"] = load;
    // Grabbed frames each kept (repeats left out), beside the frames the length asks for.
    state.counters["kivo_frames_kept"] = ours.frames_kept;
    state.counters["ffmpeg_frames_kept"] = theirs.frames_kept;
    state.counters["kept_ratio"] = theirs.frames_kept > 0 ? ours.frames_kept / theirs.frames_kept : 0;
    state.counters["frames_due"] = frames;
    state.counters["kivo_faults_per_frame"] = ours.minor_faults;
    state.counters["kivo_faults_per_frame_second_half"] = ours.minor_faults_second_half;
    // CPU for each frame kept, beside CPU for each frame due.
    state.counters["kivo_cpu_ms_per_kept"] = ours.frames_kept > 0 ? ours.cpu_s * 1000 / ours.frames_kept : 0;
    state.counters["ffmpeg_cpu_ms_per_kept"] = theirs.frames_kept > 0 ? theirs.cpu_s * 1000 / theirs.frames_kept : 0;
    state.counters["sent"] = double(counted.sent.load());
    state.counters["dropped"] = double(counted.dropped.load());
    state.counters["skipped"] = double(counted.skipped.load());
    state.counters["kivo_stop_to_saved_ms"] = ours.stop_to_saved_s * 1000;
    state.counters["ffmpeg_stop_to_saved_ms"] = theirs.stop_to_saved_s * 1000;
    fs::remove_all(dir);
}
BENCHMARK(BM_RecordingAgainstFfmpegX11grab)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kivo::recorder
