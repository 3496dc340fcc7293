/*
 * Finds out whether H.264 video is possible by opening a real encoder and a real decoder and
 * closing both again, and keeps the answer for the life of the process.
 */
#include "h264/libraries.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <mutex>
#include <optional>

#include "h264/encoder.hpp"

namespace kivo::h264 {
namespace {

bool decoder_starts() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return false;
    const bool opened = avcodec_open2(context, codec, nullptr) == 0;
    avcodec_free_context(&context);
    return opened;
}

bool encoder_starts() { return H264Encoder::create(kMinSide, kMinSide, 30, 1000000).has_value(); }

}  // namespace

Error libraries_error() {
    return Error("Video needs the H.264 libraries (libx264 and libavcodec), which could not be started");
}

Result<void> check_video_libraries() {
    static std::once_flag once;
    static bool ready = false;
    // The decoder isn't tried once the encoder has failed. Threads calling at the same time wait
    // here, so `ready` is set before they read it.
    std::call_once(once, [] { ready = encoder_starts() && decoder_starts(); });
    if (!ready) return fail(libraries_error());
    return {};
}

}  // namespace kivo::h264
