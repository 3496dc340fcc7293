// Opens the bytes as a GIF with every frame read, then decodes and
// composites each frame as the player shows it, and asks the video decoder
// for every frame in turn. A frame that decodes has exactly its rectangle's
// pixels; every picture covers the logical screen; the decoder's pictures are
// those of compositing frame after frame; frame starts only grow.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "fuzz_check.hpp"
#include "player/gif_video.hpp"
#include "player/video_decoder.hpp"
#include "player/video_source.hpp"

namespace {

kivo::GifInput memory_input(std::span<const std::uint8_t> bytes) {
    return [bytes, at = std::size_t(0)](std::span<std::uint8_t> out) mutable {
        const std::size_t n = std::min(out.size(), bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
        at += n;
        return n;
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivo::player;
    static const bool quiet = (kivo::log::init_with_filter("kivo=error"), true);
    (void)quiet;
    auto video = open_gif_stream(memory_input(std::span(data, size)), "fuzz.gif", GifLoad::Whole);
    if (!video) return 0;
    const GifVideo& gif = **video;
    std::vector<std::pair<std::shared_ptr<const GifFrame>, double>> frames;
    {
        std::lock_guard lock(gif.list->mutex);
        KIVO_FUZZ_CHECK(gif.list->done && !gif.list->frames.empty() && gif.list->frames.size() <= kMaxGifFrames);
        frames = gif.list->frames;
    }
    VideoSource source(*video);
    VideoDecoder decoder;
    GifCanvas canvas = GifCanvas::create(gif.header.width, gif.header.height);
    double last_start = -1;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const auto& [frame, start] = frames[k];
        KIVO_FUZZ_CHECK(start > last_start && start < gif.list->duration);
        last_start = start;
        KIVO_FUZZ_CHECK(frame->data.size() <= kivo::kGifFrameByteLimit);
        auto pixels = GifCanvas::decode_frame(gif.header, *frame);
        // The decoder shows what compositing every frame in turn shows, and
        // fails exactly where that frame can't be decoded.
        auto shown = decoder.decode_frame(source, k);
        KIVO_FUZZ_CHECK(shown.has_value() == pixels.has_value());
        if (!pixels) continue;
        KIVO_FUZZ_CHECK(pixels->size() == std::size_t(frame->width) * frame->height * 4);
        auto picture = canvas.blit_frame(*frame, *pixels, true);
        KIVO_FUZZ_CHECK(picture && picture->width == gif.header.width && picture->height == gif.header.height);
        KIVO_FUZZ_CHECK(*shown && **shown == *picture);
    }
    return 0;
}
