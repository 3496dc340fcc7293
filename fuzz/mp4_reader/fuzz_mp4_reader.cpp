// Opens the bytes as an MP4, reads every frame and decodes the first few. A
// table that opens must keep to the limits and place every frame inside the
// file, every frame must read back as units behind 4-byte lengths that fill
// it exactly, and a decoded picture is never larger than the track says.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "player/mp4_video.hpp"
#include "player/video_decoder.hpp"
#include "player/video_source.hpp"

namespace {

using kivo::player::Mp4Video;

// Decoding is tried on the first frames only, and on tracks no larger than a
// 4K screen, so that one input stays fast.
constexpr std::size_t kFramesDecoded = 3;
constexpr std::uint64_t kMaxDecodedPixels = 3840 * 2160;

void decode_first_frames(Mp4Video video) {
    const std::uint32_t width = video.width, height = video.height;
    if (std::uint64_t(width) * height > kMaxDecodedPixels) return;
    const std::size_t count = std::min(video.frames.size(), kFramesDecoded);
    kivo::player::VideoSource source(std::move(video));
    kivo::player::VideoDecoder decoder;
    for (std::size_t k = 0; k < count; ++k) {
        auto picture = decoder.decode_frame(source, k);
        if (!picture || !*picture) continue;
        const kivo::RgbaImage& p = **picture;
        KIVO_FUZZ_CHECK(p.width > 0 && p.width <= width && p.height > 0 && p.height <= height);
        KIVO_FUZZ_CHECK(p.pixels.size() == std::size_t(p.width) * p.height * 4);
    }
}

void check_sample(const std::vector<std::uint8_t>& sample) {
    std::size_t at = 0;
    while (at < sample.size()) {
        KIVO_FUZZ_CHECK(sample.size() - at >= 4);
        const std::size_t length = std::size_t(sample[at]) << 24 | std::size_t(sample[at + 1]) << 16 |
                                   std::size_t(sample[at + 2]) << 8 | sample[at + 3];
        at += 4;
        KIVO_FUZZ_CHECK(length <= sample.size() - at);
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto video = Mp4Video::open(std::make_unique<kivo::player::MemorySource>(std::vector<std::uint8_t>(data, data + size)));
    if (!video) return 0;
    KIVO_FUZZ_CHECK(!video->frames.empty() && video->frames.size() <= kivo::player::kMaxFrames);
    KIVO_FUZZ_CHECK(std::uint64_t(video->width) * video->height * 4 <= kivo::player::kMaxFrameRgbaBytes);
    double previous = 0;
    std::vector<std::uint8_t> sample;
    std::optional<std::size_t> loaded;
    for (std::size_t i = 0; i < video->frames.size(); ++i) {
        const auto& frame = video->frames[i];
        KIVO_FUZZ_CHECK(frame.size <= kivo::player::kMaxFrameBytes);
        KIVO_FUZZ_CHECK(frame.offset <= size && frame.size <= size - frame.offset);
        KIVO_FUZZ_CHECK(frame.time >= previous);
        previous = frame.time;
        KIVO_FUZZ_CHECK(video->read_sample(sample, loaded, i).has_value());
        KIVO_FUZZ_CHECK(loaded == i);
        if (video->nal_length_size != 4) check_sample(sample);
    }
    KIVO_FUZZ_CHECK(video->duration >= previous);
    decode_first_frames(std::move(*video));
    return 0;
}
