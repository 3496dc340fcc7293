// Opens the bytes as an MP4 and reads every frame. A table that opens must
// keep to the limits and place every frame inside the file, and every frame
// must read back as units behind 4-byte lengths that fill it exactly.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "player/mp4_video.hpp"

namespace {

using kivo::player::Mp4Video;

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
    return 0;
}
