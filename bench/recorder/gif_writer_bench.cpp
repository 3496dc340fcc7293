// The GIF writer against ffmpeg's two passes, palettegen then paletteuse, on
// the same frames of a desktop-like recording (desktop_session.hpp), one
// benchmark per GIF quality: that quality's width, frame rate and colour
// count. ffmpeg maps colours to the nearest palette entry without dithering,
// as the writer does; its default error diffusion (sierra2_4a) is measured
// beside it. Reported: bytes per frame, the size ratio, the wall time of each
// and their ratio, and how far each decoded GIF lies from the frames (mean
// absolute difference per channel, 0..255).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "recorder/gif_quality.hpp"
#include "recorder/gif_writer.hpp"
#include "test_support/gif_playback.hpp"

// Each benchmark run draws its frames once in memory, then times three encodings of them: the
// writer, fed by a producer thread through a channel, and two ffmpeg conversions, each of which
// starts two processes fed through a pipe. The GIFs go to a temporary directory, where their sizes
// are read and two of them are decoded again for comparison with the source frames. A negative
// result from the timing or comparison helpers means there was no valid measurement.
extern char** environ;

namespace kivo::recorder {
namespace {

namespace fs = std::filesystem;

// Long enough to reach every part of the session: the scroll begins after frame 100, so the last
// frame, 149, shows the page 392 pixels down.
constexpr std::uint32_t kFrames = 150;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs ffmpeg with the frames as raw RGBA on its standard input.
bool run_ffmpeg(const std::vector<RgbaImage>& frames, std::uint32_t fps, std::vector<std::string> argv) {
    const RgbaImage& first = frames.front();
    // Raw video has no header, so size, pixel format and rate must stand before the input they
    // describe. The caller's arguments follow it.
    std::vector<std::string> full = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                     std::to_string(first.width) + "x" + std::to_string(first.height),
                                     "-framerate", std::to_string(fps), "-i", "pipe:0"};
    full.insert(full.end(), argv.begin(), argv.end());
    // These pointers refer to the strings in full, which must stay unchanged until the spawn; the
    // null pointer ends the list.
    std::vector<char*> args;
    for (auto& a : full) args.push_back(a.data());
    args.push_back(nullptr);
    int in[2];
    // Close-on-exec keeps the write end out of ffmpeg, which would otherwise hold its own input
    // open. The copy made on descriptor 0 loses the flag and survives.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "ffmpeg", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
        ::close(in[1]);
        return false;
    }
    for (const RgbaImage& frame : frames) {
        const auto* data = frame.pixels.data();
        // A pipe may take only part of a frame, so the rest is offered again from where the last
        // write ended.
        for (std::size_t left = frame.pixels.size(); left > 0;) {
            const ssize_t n = ::write(in[1], data, left);
            if (n <= 0) break;
            data += n;
            left -= std::size_t(n);
        }
    }
    ::close(in[1]);
    // The write end is closed before this wait because ffmpeg reads until end of input; the other
    // order would leave both processes waiting.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds for both passes together, or -1 if either fails. The frames are piped twice, since the
// palette must be complete before the second pass, where it is the second input.
double ffmpeg_gif(const std::vector<RgbaImage>& frames, std::uint32_t fps, int colours, const std::string& dither,
                  const fs::path& palette, const fs::path& out) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok =
        run_ffmpeg(frames, fps, {"-vf", "palettegen=max_colors=" + std::to_string(colours), palette.string()}) &&
        run_ffmpeg(frames, fps, {"-i", palette.string(), "-lavfi", "paletteuse=dither=" + dither, out.string()});
    return ok ? seconds_since(start) : -1;
}

// Plays the GIF and compares the picture shown at the middle of each
// frame's time with that frame.
double mean_difference(const fs::path& path, const std::vector<RgbaImage>& frames, std::uint32_t fps) {
    double total = 0, ends_at = 0;  // centiseconds
    std::size_t compared = 0, next = 0;
    for (const auto& played : test_support::play_gif(path)) {
        ends_at += played.delay;
        // One played picture can stand for several frames. At 10 fps the middles fall at 5, 15 and
        // 25 centiseconds, so a first picture with a delay of 20 is compared with frames 0 and 1.
        // Frames beyond the GIF's end are not counted.
        for (; next < frames.size() && (next + 0.5) * 100.0 / fps < ends_at; ++next) {
            const auto& want = frames[next].pixels;
            // Alpha is left out. Both pictures share the index, so they must have the same size.
            for (std::size_t b = 0; b < want.size(); b += 4)
                for (std::size_t c = 0; c < 3; ++c) total += std::abs(int(want[b + c]) - int(played.picture.pixels[b + c]));
            compared += want.size() / 4 * 3;
        }
    }
    return compared ? total / double(compared) : -1;
}

void BM_GifWriterAgainstFfmpeg(benchmark::State& state) {
    const GifQualityRow& row = kGifQualityRows[std::size_t(state.range(0))];
    const std::vector<RgbaImage> frames = desktop_session(row.width_cap, kFrames);
    const fs::path dir = fs::temp_directory_path() / ("kivo-gif-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ours = dir / "kivo.gif", palette = dir / "palette.png", plain = dir / "ffmpeg.gif",
                   dithered = dir / "ffmpeg-dithered.gif";
    double ours_s = 0, theirs_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto channel = frame_channel();
        std::thread producer([&frames, fps = row.fps, sender = std::move(channel.sender)] {
            // Each timestamp is the middle of its frame's time: at 10 fps, 50 ms, then 150 ms. The
            // ull constant keeps the product in 64 bits.
            for (std::uint32_t i = 0; i < frames.size(); ++i)
                sender.send({frames[i], std::chrono::nanoseconds((2 * i + 1) * 1000000000ull / (2 * fps))});
        });
        std::atomic<bool> stop{false};
        auto written = write_gif(std::move(channel.receiver), ours, stop, row.palette_size, 0);
        producer.join();
        ours_s = seconds_since(start);
        if (!written) state.SkipWithError(written.error().full().c_str());
        theirs_s = ffmpeg_gif(frames, row.fps, row.palette_size, "none", palette, plain);
        // Only success matters here; the dithered run's time is not reported.
        if (theirs_s < 0 || ffmpeg_gif(frames, row.fps, row.palette_size, "sierra2_4a", palette, dithered) < 0)
            state.SkipWithError("ffmpeg failed");
    }
    // file_size throws for a missing file, so a failed run leaves before the counters.
    if (!fs::exists(ours) || !fs::exists(plain) || !fs::exists(dithered)) return;
    const double n = frames.size();
    const double ours_bytes = double(fs::file_size(ours)), plain_bytes = double(fs::file_size(plain)),
                 dithered_bytes = double(fs::file_size(dithered));
    state.SetLabel(std::string(row.name) + " " + std::to_string(frames.front().width) + "x" +
                   std::to_string(frames.front().height));
    state.counters["kivo_B_per_frame"] = ours_bytes / n;
    state.counters["ffmpeg_B_per_frame"] = plain_bytes / n;
    state.counters["size_ratio"] = ours_bytes / plain_bytes;
    state.counters["size_ratio_dithered"] = ours_bytes / dithered_bytes;
    state.counters["kivo_s"] = ours_s;
    state.counters["ffmpeg_s"] = theirs_s;
    // Above 1 means the writer was faster than ffmpeg's undithered run.
    state.counters["speedup"] = theirs_s / ours_s;
    state.counters["kivo_error"] = mean_difference(ours, frames, row.fps);
    state.counters["ffmpeg_error"] = mean_difference(plain, frames, row.fps);
    if (!std::getenv("KIVO_BENCH_KEEP")) fs::remove_all(dir);
}
// Real time is used because the work happens in other threads and processes, which the main
// thread's CPU time would miss.
BENCHMARK(BM_GifWriterAgainstFfmpeg)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kivo::recorder
