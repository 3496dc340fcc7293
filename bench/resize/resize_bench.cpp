// The picture resize at 4K → 150 % against ImageMagick's
// `/usr/bin/convert -resize 150%` on the same picture, both timed in the same
// iteration so the ratio is not skewed by what else the machine does.
// convert is run twice: PNG in and out (what a user would type), and raw RGBA
// in and out (its resize with the least file work around it).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/image.hpp"
#include "resize/lanczos.hpp"

// Times one Lanczos enlargement of a synthetic 4K picture in this process against the same
// enlargement by a spawned convert. The picture is built once and written to a temporary folder as
// PNG and as raw RGBA, so that convert has its inputs before any timing starts. Four timings then
// follow one another within the iteration, and their quotients become the counters. The folder is
// removed at the end, along with the outputs.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 3840, kHeight = 2160;
// Multiplying before dividing keeps the integer result exact: 3840 * 3 / 2 = 5760 and 2160 * 3 / 2
// = 3240.
constexpr std::uint32_t kOutWidth = kWidth * 3 / 2, kOutHeight = kHeight * 3 / 2;

// Screen-like content: a gradient title band, text-like runs on a flat page.
kivo::RgbaImage screen_like() {
    kivo::RgbaImage image = kivo::RgbaImage::filled(kWidth, kHeight, 0xFFF0F0F0);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = image.at(x, y);
            if (y < 80) {
                // Red climbs from 40 at the left edge to 139 at the right (3839 * 100 / 3840 =
                // 99). Alpha is left as filled.
                p[0] = std::uint8_t(40 + x * 100 / kWidth), p[1] = 60, p[2] = 120;
            } else if ((x / 7 + y / 13) % 5 == 0 && (y % 24) < 14) {
                p[0] = p[1] = p[2] = std::uint8_t(20 + (x * 31 + y * 17) % 60);
            }
        }
    return image;
}

// True only if the child started, exited normally and returned 0. `args` must not be empty: its
// first entry is the program's path, which posix_spawn does not look up in PATH.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from `args`, which outlives the child's start.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename F>
double seconds_of(F&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so a process
    // started afterwards reads the whole file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BM_Resize4kTo150AgainstConvert(benchmark::State& state) {
    const kivo::RgbaImage picture = screen_like();
    const fs::path dir = fs::temp_directory_path() / ("kivo-resize-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path png = dir / "in.png", raw = dir / "in.rgba";
    const std::vector<std::uint8_t> encoded = kivo::encode_png(picture).value();
    write_file(png, encoded);
    write_file(raw, picture.pixels);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    double ours = 0, ours_png = 0, theirs_png = 0, theirs_raw = 0;
    bool ok = true;
    for (auto _ : state) {
        // Assigned, not summed: the counters show the last iteration, which is the only one with
        // Iterations(1).
        ours = seconds_of([&] {
            auto out = kivo::resize::resize_lanczos3(picture, kOutWidth, kOutHeight);
            benchmark::DoNotOptimize(out);
        });
        ours_png = seconds_of([&] {
            auto in = kivo::decode_png(encoded);
            auto out = kivo::resize::resize_lanczos3(*in, kOutWidth, kOutHeight);
            write_file(dir / "kivo.png", kivo::encode_png(out).value());
        });
        theirs_png = seconds_of([&] {
            // `&=` keeps an earlier failure while still running every command.
            ok &= run({"/usr/bin/convert", png.string(), "-resize", "150%", (dir / "im.png").string()});
        });
        theirs_raw = seconds_of([&] {
            // Raw RGBA has no header, so size and depth must be given.
            ok &= run({"/usr/bin/convert", "-size", size, "-depth", "8", "rgba:" + raw.string(), "-resize", "150%",
                       "rgba:" + (dir / "im.rgba").string()});
        });
    }
    if (!ok) state.SkipWithError("/usr/bin/convert failed");
    state.counters["kivo_ms"] = ours * 1e3;
    state.counters["convert_raw_ms"] = theirs_raw * 1e3;
    // Below 1 means kivo took less time: 50 ms against 200 ms gives 0.25.
    state.counters["ratio_raw"] = ours / theirs_raw;
    state.counters["kivo_png_ms"] = ours_png * 1e3;
    state.counters["convert_png_ms"] = theirs_png * 1e3;
    state.counters["ratio_vs_png"] = ours / theirs_png;
    state.counters["ratio_png_png"] = ours_png / theirs_png;
    fs::remove_all(dir);
}
BENCHMARK(BM_Resize4kTo150AgainstConvert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
