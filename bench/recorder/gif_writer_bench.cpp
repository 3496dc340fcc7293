// The GIF writer against ffmpeg's palettegen + paletteuse on the same 150
// frames of 1080p scrolling text (15 fps, 8 pixels a frame), in one run: the
// wall time and the file size of each, side by side.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "recorder/gif_writer.hpp"
#include "scrolling_page.hpp"

extern char** environ;

namespace kivo::recorder {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kFrames = 150, kScroll = 8, kFps = 15;

RgbaImage text_page() { return scrolling_text_page(kWidth, kHeight + kFrames * kScroll); }

RgbaImage frame_of(const RgbaImage& page, std::uint32_t i) { return page_window(page, kHeight, i * kScroll); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs ffmpeg with the frames as raw RGBA on its standard input.
bool run_ffmpeg(const RgbaImage& page, std::vector<std::string> argv) {
    std::vector<std::string> full = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight), "-framerate",
                                     std::to_string(kFps), "-i", "pipe:0"};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (auto& a : full) args.push_back(a.data());
    args.push_back(nullptr);
    int in[2];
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
    const std::size_t row = std::size_t(kWidth) * 4;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const auto* data = page.pixels.data() + std::size_t(i) * kScroll * row;
        for (std::size_t left = row * kHeight; left > 0;) {
            const ssize_t n = ::write(in[1], data, left);
            if (n <= 0) break;
            data += n;
            left -= std::size_t(n);
        }
    }
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_GifWriterAgainstFfmpeg(benchmark::State& state) {
    const RgbaImage page = text_page();
    const fs::path dir = fs::temp_directory_path() / ("kivo-gif-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ours = dir / "kivo.gif", palette = dir / "palette.png", theirs = dir / "ffmpeg.gif";
    double ours_s = 0, theirs_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto channel = frame_channel();
        std::thread producer([&page, frames = std::move(channel.sender)] {
            for (std::uint32_t i = 0; i < kFrames; ++i)
                frames.send({frame_of(page, i), std::chrono::nanoseconds((2 * i + 1) * 1000000000ull / (2 * kFps))});
        });
        std::atomic<bool> stop{false};
        auto written = write_gif(std::move(channel.receiver), ours, stop, 256, 0);
        producer.join();
        ours_s = seconds_since(start);
        if (!written) state.SkipWithError(written.error().full().c_str());

        start = std::chrono::steady_clock::now();
        const bool ok = run_ffmpeg(page, {"-vf", "palettegen", palette.string()}) &&
                        run_ffmpeg(page, {"-i", palette.string(), "-lavfi", "paletteuse", theirs.string()});
        theirs_s = seconds_since(start);
        if (!ok) state.SkipWithError("ffmpeg failed");
    }
    const double ours_bytes = double(fs::file_size(ours)), theirs_bytes = double(fs::file_size(theirs));
    state.counters["kivo_s"] = ours_s;
    state.counters["ffmpeg_s"] = theirs_s;
    state.counters["speedup"] = theirs_s / ours_s;
    state.counters["kivo_MB"] = ours_bytes / 1e6;
    state.counters["ffmpeg_MB"] = theirs_bytes / 1e6;
    state.counters["size_ratio"] = ours_bytes / theirs_bytes;
    fs::remove_all(dir);
}
BENCHMARK(BM_GifWriterAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kivo::recorder
