// Saving real screen pictures as PNG, side by side with ImageMagick's convert
// given the same pixels. The pictures come from bench/make_screens.sh, in the
// folder named by KIVO_BENCH_SCREENS; without it these benchmarks are skipped.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/image.hpp"

// Times two ways of turning the same screen pictures into PNG: encode_png inside this process, and
// a convert process started for each iteration. Both pick a picture by index from screens(), which
// loads the folder once and keeps each picture in memory and as a raw file for convert. The
// benchmarks are registered during static initialisation, before the folder is looked at, so an
// index without a picture is only noticed when its benchmark runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Screen {
    std::string name;
    kivo::RgbaImage picture;
    fs::path raw;  // the opaque pixels as RGB, for convert
};

const std::vector<Screen>& screens() {
    static const std::vector<Screen> loaded = [] {
        std::vector<Screen> out;
        const char* folder = std::getenv("KIVO_BENCH_SCREENS");
        // An empty list is what makes each benchmark skip itself.
        if (!folder) return out;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png") files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps an index on the same picture from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            auto picture = kivo::decode_png(read_file(file));
            // A file that fails to decode takes no index, so later pictures move up.
            if (!picture) continue;
            fs::path raw = fs::temp_directory_path() / ("kivo-bench-" + file.stem().string() + ".rgb");
            std::ofstream rgb(raw, std::ios::binary);
            // Four bytes are stepped over and three written, which drops alpha: 1920 x 1080 pixels
            // give 6,220,800 bytes.
            for (std::size_t i = 0; i < picture->pixels.size(); i += 4)
                rgb.write(reinterpret_cast<const char*>(&picture->pixels[i]), 3);
            out.push_back({file.stem().string(), std::move(*picture), raw});
        }
        return out;
    }();
    return loaded;
}

// Returns -1 if the program cannot be started, otherwise the raw wait status. The argv pointers
// borrow from args, which outlives the call.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waiting puts the child's whole life inside the timed iteration.
    waitpid(pid, &status, 0);
    return status;
}

void BM_SaveScreenPng(benchmark::State& state, std::size_t index, int level) {
    // This first use of screens() does the loading, outside the timed loop.
    if (index >= screens().size()) return state.SkipWithError("no KIVO_BENCH_SCREENS picture");
    const Screen& screen = screens()[index];
    std::size_t size = 0;
    for (auto _ : state) {
        auto png = kivo::encode_png(screen.picture, level);
        size = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.SetLabel(screen.name);
    state.counters["bytes"] = double(size);
}

// ImageMagick's default PNG settings (its quality 75: zlib level 7, adaptive filters).
void BM_SaveScreenImageMagick(benchmark::State& state, std::size_t index) {
    if (index >= screens().size()) return state.SkipWithError("no KIVO_BENCH_SCREENS picture");
    const Screen& screen = screens()[index];
    const fs::path out = fs::temp_directory_path() / ("kivo-bench-" + screen.name + "-im.png");
    // Raw RGB carries no header, so convert must be told the dimensions.
    const std::string size = std::to_string(screen.picture.width) + "x" + std::to_string(screen.picture.height);
    for (auto _ : state) run({"convert-im6.q16", "-size", size, "-depth", "8", "rgb:" + screen.raw.string(), out.string()});
    state.SetLabel(screen.name);
    state.counters["bytes"] = double(fs::file_size(out));
}

const bool registered = [] {
    // Two pictures at most are measured, each with levels 1 and 6 and with convert: six
    // benchmarks.
    for (std::size_t i = 0; i < 2; ++i) {
        for (int level : {1, 6})
            benchmark::RegisterBenchmark(("BM_SaveScreenPng/" + std::to_string(i) + "/level" + std::to_string(level)).c_str(),
                                         BM_SaveScreenPng, i, level)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_SaveScreenImageMagick/" + std::to_string(i)).c_str(), BM_SaveScreenImageMagick, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
