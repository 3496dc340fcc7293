// Every still-picture writer of the extension table on a full-HD screen grab
// with a photo-like band: the editor's save and export paths.

#include <benchmark/benchmark.h>

#include <string>

#include "core/picture_writers.hpp"

namespace {

// Flat window areas and text-like strokes on the left, a smooth
// many-coloured band on the right (the worst case for the GIF palette).
kivo::RgbaImage grab_with_photo(std::uint32_t width, std::uint32_t height) {
    kivo::RgbaImage image = kivo::RgbaImage::filled(width, height, 0xFFF4F4F4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            if (x >= width * 2 / 3) {
                p[0] = static_cast<std::uint8_t>(x * 7 + y), p[1] = static_cast<std::uint8_t>(y * 255 / height);
                p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            } else if ((x / 6 + y / 11) % 4 == 0 && (y % 22) < 13) {
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(30 + (x * 13 + y * 7) % 50);
            }
        }
    return image;
}

const kivo::RgbaImage& picture() {
    static const kivo::RgbaImage image = grab_with_photo(1920, 1080);
    return image;
}

void BM_WritePicture(benchmark::State& state, std::string extension) {
    const kivo::PictureWriter* writer = kivo::picture_writer_for_extension(extension);
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = writer->encode(picture());
        if (!bytes) {
            state.SkipWithError(bytes.error().full().c_str());
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(BM_WritePicture, jpeg, std::string("jpg"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePicture, webp, std::string("webp"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePicture, tiff, std::string("tiff"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePicture, gif, std::string("gif"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePicture, bmp, std::string("bmp"))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
