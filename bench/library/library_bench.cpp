// The library at the size of a long-used capture folder: listing 10,000
// captures, re-filtering them on a keystroke, and making previews of 1080p
// pictures on the loader.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/image.hpp"
#include "core/utf8.hpp"
#include "library/filters.hpp"
#include "library/listing.hpp"
#include "library/preview/preview.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kivo;

// A folder of `count` empty captures with distinct times, kept for the run.
const fs::path& capture_folder(int count) {
    static fs::path folder;
    if (!folder.empty()) return folder;
    std::string pattern = "/tmp/kivo-bench-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    const char* extensions[] = {"png", "jpg", "mp4", "gif"};
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("Kivo 2025-03-" + std::to_string(10 + i % 18) + " at 14.05." +
                                        std::to_string(i) + "." + extensions[i % 4]);
        std::ofstream(path) << "";
        const timespec times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    std::atexit([] { fs::remove_all(folder); });
    return folder;
}

void BM_ListLibraryWarm(benchmark::State& state) {
    const fs::path& folder = capture_folder(10000);
    library::list_library(folder);  // warm the system's caches
    for (auto _ : state) benchmark::DoNotOptimize(library::list_library(folder));
    state.counters["items"] = double(library::list_library(folder).size());
}
BENCHMARK(BM_ListLibraryWarm)->Unit(benchmark::kMillisecond);

// One keystroke: the query lower-cased, the whole listing filtered again.
void BM_FilterOnKeystroke(benchmark::State& state) {
    const auto items = library::list_library(capture_folder(10000));
    for (auto _ : state) {
        const std::string query = utf8_to_lower("AT 14.05.12");
        benchmark::DoNotOptimize(library::filter_library_items(items, library::LibraryTab::All, query));
    }
}
BENCHMARK(BM_FilterOnKeystroke)->Unit(benchmark::kMicrosecond);

// A new view with no search copies every item of the tab; the strip makes one
// only when the listing, the tab or the search text changes.
void BM_FilterEmptySearch(benchmark::State& state) {
    const auto items = library::list_library(capture_folder(10000));
    for (auto _ : state) benchmark::DoNotOptimize(library::filter_library_items(items, library::LibraryTab::All, ""));
}
BENCHMARK(BM_FilterEmptySearch)->Unit(benchmark::kMicrosecond);

// 100 previews of 1920 x 1080 PNG files, decoded, cropped and scaled as the loader does.
void BM_Previews100(benchmark::State& state) {
    static const fs::path folder = [] {
        std::string pattern = "/tmp/kivo-bench-XXXXXX";
        fs::path dir = ::mkdtemp(pattern.data());
        RgbaImage picture = RgbaImage::filled(1920, 1080);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = std::uint8_t(i * 7 % 251);
        for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
        const auto png = encode_png(picture, 1);
        for (int i = 0; i < 100; ++i)
            std::ofstream(dir / fmt::format("p{}.png", i), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        std::atexit([] { fs::remove_all(folder); });
        return dir;
    }();
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(library::load_preview(folder / fmt::format("p{}.png", i)));
}
BENCHMARK(BM_Previews100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
