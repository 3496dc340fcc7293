// PNG speed on a 4K screen grab: the save path of every capture.

#include <benchmark/benchmark.h>

#include "core/image.hpp"

namespace {

// Screen-like content: flat areas, text-like edges and a gradient band.
kivo::RgbaImage screen_like(std::uint32_t width, std::uint32_t height) {
    kivo::RgbaImage image = kivo::RgbaImage::filled(width, height, 0xFFF0F0F0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            // Only the first three bytes are written, so alpha keeps the fill's value. At a width
            // of 3840 the first byte climbs from 40 at the left edge to 139 at the right, while
            // the other two stay flat.
            if (y < 80) {
                p[0] = static_cast<std::uint8_t>(40 + x * 100 / width), p[1] = 60, p[2] = 120;
            } else if ((x / 7 + y / 13) % 5 == 0 && (y % 24) < 14) {
                // The remainder keeps the greys between 20 and 79 and makes neighbours differ: at
                // y = 84, x = 28 gives 36 and x = 29 gives 47.
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(20 + (x * 31 + y * 17) % 60);
            }
        }
    return image;
}

const kivo::RgbaImage& picture() {
    // Built on the first call and kept, so both benchmarks work on the same pixels.
    static const kivo::RgbaImage image = screen_like(3840, 2160);
    return image;
}

void BM_EncodePng(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        auto png = kivo::encode_png(picture(), level);
        size = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["bytes"] = static_cast<double>(size);
    // Counts raw pixel bytes, not PNG bytes, so the rates of different levels compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().pixels.size()));
}
BENCHMARK(BM_EncodePng)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePng(benchmark::State& state) {
    // Encoded once ahead of the loop, which leaves only decoding in the measured time.
    const auto png = kivo::encode_png(picture(), 6).value();
    for (auto _ : state) {
        auto image = kivo::decode_png(png);
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().pixels.size()));
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
