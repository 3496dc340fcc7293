// The colour conversions at recording sizes, and the encoder's and the
// decoder's cost per 1080p frame. x264 and libavcodec run threads of their
// own, so the codecs are measured by the process's CPU time and the wall clock.

#include <benchmark/benchmark.h>

#include <vector>

#include "h264/decoder.hpp"
#include "h264/encoder.hpp"
#include "h264/yuv.hpp"
#include "test_support/access_units.hpp"

namespace kivo::h264 {
namespace {

// Light rows of dark word-like blocks, shifted sideways by `shift`.
std::vector<std::uint8_t> screen_like(std::uint32_t w, std::uint32_t h, std::uint32_t shift) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            const bool ink = ((x + shift) / 7 + y / 12) % 5 == 0 && y % 24 < 16;
            p[0] = ink ? 20 : std::uint8_t(230 + x % 20);
            p[1] = ink ? 30 : std::uint8_t(235 - y % 16);
            p[2] = ink ? 40 : 245;
            p[3] = 255;
        }
    return rgba;
}

void BM_RgbaToNv12(benchmark::State& state) {
    const auto w = std::uint32_t(state.range(0)), h = std::uint32_t(state.range(1));
    const auto rgba = screen_like(w, h, 0);
    std::vector<std::uint8_t> nv12(std::size_t(w) * h * 3 / 2);
    for (auto _ : state) {
        rgba_to_nv12(rgba, w, h, nv12);
        benchmark::DoNotOptimize(nv12.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rgba.size()));
}
BENCHMARK(BM_RgbaToNv12)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// One 1080p frame of a scrolling screen through the whole encoder, at the
// MP4 writer's bit rate for 30 fps.
void BM_EncodeFrame1080p(benchmark::State& state) {
    auto encoder = H264Encoder::create(1920, 1080, 30, 9331200);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint32_t i = 0; i < 8; ++i) frames.push_back(screen_like(1920, 1080, i * 3));
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    for (auto _ : state) {
        if (!encoder->encode_frame(frames[i++ % frames.size()], out)) state.SkipWithError("encoding failed");
        out.clear();
    }
}
BENCHMARK(BM_EncodeFrame1080p)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A second of 1080p at 30 fps decoded to RGBA, picture by picture.
void BM_DecodeFrame1080p(benchmark::State& state) {
    auto encoder = H264Encoder::create(1920, 1080, 30, 9331200);
    std::vector<std::uint8_t> stream;
    for (std::uint32_t i = 0; i < 30; ++i) (void)encoder->encode_frame(screen_like(1920, 1080, i * 3), stream);
    (void)encoder->finish(stream);
    const auto units = test::access_units(stream);
    for (auto _ : state) {
        auto decoder = H264Decoder::create(1920, 1080);
        for (const auto& unit : units) {
            auto picture = decoder->push_sample(unit, true);
            if (!picture || !*picture) state.SkipWithError("decoding failed");
            benchmark::DoNotOptimize(picture);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * units.size()));
}
BENCHMARK(BM_DecodeFrame1080p)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace kivo::h264
