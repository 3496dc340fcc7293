// Playing a video costs what a player costs: the processor time of the whole
// Release kivo (every thread: the UI, the decoding and scaling thread, the
// software renderer's threads) while it plays a 1080p30 recording opened
// from its library, for 8 seconds, on a private 1920 x 1080 desktop with
// openbox and a tray; beside it, in the same run and on the same desktop,
// ffplay showing the same file at the size kivo shows it, and ffmpeg
// decoding the same 8 seconds to nothing (`-f null`). Counters: the seconds
// of each, the ratios of kivo's to theirs, the size shown, and the load
// average when kivo's playback was measured.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/managed_desk.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::bench {
namespace {

constexpr int kFps = 30, kClipSeconds = 12;
constexpr auto kMeasured = 8s;
constexpr const char* kClipName = "Kivo 2026-01-01 at 10.00.00.mp4";
constexpr const char* kFfplayTitle = "ffplay-bench";
// Readings of the same picture size in a row that tell it has settled.
constexpr int kSettledReadings = 5;
// The main window's background around the picture.
constexpr int kFill[3] = {14, 16, 20};

// A recording as kivo's recorder makes it: veryfast, zerolatency, no
// B-frames, a keyframe every 2 seconds, its bit rate.
bool make_clip(const fs::path& path) {
    return test_support::run_process({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(kClipSeconds),
                                      "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v",
                                      "high", "-pix_fmt", "yuv420p", "-bf", "0", "-g", std::to_string(2 * kFps),
                                      "-b:v", std::to_string(1920 * 1080 * kFps * 15 / 100), path.string()},
                                     "/dev/null", test_support::Output::Discard)
               .status == 0 &&
           fs::exists(path);
}

// The processor time `pid` takes over the measured span from now.
double cpu_over_measured_span(pid_t pid) {
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(kMeasured);
    return cpu_seconds(pid) - before;
}

// The desktop, with where kivo shows the video's picture.
class PlayDesk : public ManagedDesk {
public:
    // The video's picture in kivo's window: the span of the row through the
    // picture area where the pixels are not the window's background, less
    // the picture's one-pixel black edge, and the height of the clip's
    // proportions; none until a picture shows.
    std::optional<std::pair<int, int>> picture_size(const Placed& w) {
        // From a point inside the picture out to the background on both sides.
        const auto span = [&](bool across, int fixed, int length, int from) -> int {
            XImage* image = across ? XGetImage(display(), w.id, 0, fixed, unsigned(length), 1, AllPlanes, ZPixmap)
                                   : XGetImage(display(), w.id, fixed, 0, 1, unsigned(length), AllPlanes, ZPixmap);
            if (!image) return 0;
            const auto fill = [&](int i) {
                const unsigned long p = across ? XGetPixel(image, i, 0) : XGetPixel(image, 0, i);
                const int rgb[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                return std::abs(rgb[0] - kFill[0]) + std::abs(rgb[1] - kFill[1]) + std::abs(rgb[2] - kFill[2]) < 12;
            };
            int first = from, last = from;
            if (fill(from)) first = last + 1;
            while (first > 0 && !fill(first - 1)) --first;
            while (last + 1 < length && !fill(last + 1)) ++last;
            XDestroyImage(image);
            return last - first + 1 - 2;
        };
        // The picture's middle lies above the window's: the transport row and
        // the library strip take the bottom.
        const int x = w.width / 2, y = w.height * 2 / 5;
        const int width = span(true, y, w.width, x);
        // The picture keeps the clip's proportions; a column through its
        // moving pattern may meet the background's colour inside it.
        const int height = (width * 1080 + 960) / 1920;
        if (width < 200 || height < 100) return std::nullopt;
        return std::pair(width, height);
    }
};

struct Measured {
    double kivo = 0, ffplay = 0, ffmpeg_null = 0;
    double load = 0, load_ffplay = 0;  // the load average as each was measured
    int width = 0, height = 0;
};

// kivo opens the clip from its library and plays it.
std::optional<std::string> measure_kivo(PlayDesk& desk, Measured& m) {
    Child kivo = Child::spawn({kivo_binary().string()}, desk.program_env());
    const auto w = desk.wait_for_window("Kivo");
    if (!w || !desk.wait_for_paint(w->id, Clock::now() + kTimeout)) {
        kivo.stop();
        return "kivo did not show its window";
    }
    // The library's newest tile, in the strip along the bottom.
    desk.click(w->x + 16 + 78, w->y + w->height - 168 + 10 + 34 + 8 + 50);
    // The size it keeps: the first pictures may show while the panel is
    // still being laid out, smaller than the video plays at.
    std::optional<std::pair<int, int>> size, seen;
    int same = 0;
    const auto deadline = Clock::now() + kTimeout;
    while (same < kSettledReadings && Clock::now() < deadline) {
        seen = desk.picture_size(*w);
        same = seen && seen == size ? same + 1 : 0;
        size = seen;
        std::this_thread::sleep_for(20ms);
    }
    if (!size || same < kSettledReadings) {
        kivo.stop();
        return "kivo did not show the video";
    }
    m.width = size->first;
    m.height = size->second;
    m.load = load_average();
    m.kivo = cpu_over_measured_span(kivo.pid);
    kivo.stop();
    return std::nullopt;
}

std::optional<std::string> measure_ffplay(PlayDesk& desk, const fs::path& clip, Measured& m) {
    std::vector<std::string> env = desk.program_env();
    env.push_back("SDL_AUDIODRIVER=dummy");
    Child ffplay = Child::spawn({"ffplay", "-v", "error", "-an", "-autoexit", "-window_title", kFfplayTitle, "-x",
                                 std::to_string(m.width), "-y", std::to_string(m.height), clip.string()},
                                env);
    if (ffplay.pid <= 0) return "ffplay did not start";
    const auto w = desk.wait_for_window(kFfplayTitle);
    if (!w || !desk.wait_for_pixel(w->id, Clock::now() + kTimeout, [](unsigned long p) { return (p & 0xFFFFFF) != 0; },
                                   0.5f)) {
        ffplay.stop();
        return "ffplay did not show the video";
    }
    m.load_ffplay = load_average();
    m.ffplay = cpu_over_measured_span(ffplay.pid);
    ffplay.stop();
    return std::nullopt;
}

std::optional<std::string> measure_ffmpeg_null(PlayDesk& desk, const fs::path& clip, Measured& m) {
    const std::string seconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kMeasured).count());
    Child ffmpeg =
        Child::spawn({"ffmpeg", "-v", "error", "-t", seconds, "-i", clip.string(), "-f", "null", "-"}, desk.base_env());
    if (ffmpeg.pid <= 0) return "ffmpeg did not start";
    int status = 0;
    rusage usage{};
    if (::wait4(ffmpeg.pid, &status, 0, &usage) != ffmpeg.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "ffmpeg could not decode the clip";
    const auto secs = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    m.ffmpeg_null = secs(usage.ru_utime) + secs(usage.ru_stime);
    return std::nullopt;
}

void BM_PlaybackCpuAgainstFfplay(benchmark::State& state) {
    Measured m;
    for (auto _ : state) {
        PlayDesk desk;
        if (!desk.managed()) return state.SkipWithError("the private desktop did not start");
        const fs::path folder = desk.home() / "Pictures" / "Kivo";
        fs::create_directories(folder);
        const fs::path clip = folder / kClipName;
        if (!make_clip(clip)) return state.SkipWithError("ffmpeg could not make the clip");
        for (auto measure : {+[](PlayDesk& d, const fs::path&, Measured& r) { return measure_kivo(d, r); },
                             &measure_ffplay, &measure_ffmpeg_null}) {
            if (const auto error = measure(desk, clip, m)) return state.SkipWithError(error->c_str());
        }
        state.SetIterationTime(m.kivo);
    }
    state.counters["kivo_cpu_s"] = m.kivo;
    state.counters["ffplay_cpu_s"] = m.ffplay;
    state.counters["ffmpeg_null_cpu_s"] = m.ffmpeg_null;
    state.counters["vs_ffplay"] = m.ffplay > 0 ? m.kivo / m.ffplay : 0;
    state.counters["vs_ffmpeg_null"] = m.ffmpeg_null > 0 ? m.kivo / m.ffmpeg_null : 0;
    state.counters["shown_width"] = m.width;
    state.counters["shown_height"] = m.height;
    state.counters["load"] = m.load;
    state.counters["load_ffplay"] = m.load_ffplay;
}
BENCHMARK(BM_PlaybackCpuAgainstFfplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kivo::bench
