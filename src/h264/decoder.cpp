#include "h264/decoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <mutex>
#include <thread>

#include "h264/fitted_picture.hpp"
#include "h264/libraries.hpp"
#include "h264/yuv.hpp"

namespace kivo::h264 {

struct AvDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // The picture last handed out: a reference into the codec's own pool of
    // frames, given back when the next picture is wanted.
    AVFrame* kept = nullptr;
    FittedPicture fitted;
    // The unit being pushed, with the zeros libavcodec reads past a packet's
    // end: a buffer of our own, which the codec takes a reference to instead
    // of a copy of its own, and which is written again once it lets go.
    AVBufferRef* unit = nullptr;

    // Puts `access_unit` in the packet; false when out of memory.
    bool hold(std::span<const std::uint8_t> access_unit);
    // Makes `unit` hold `bytes` and the padding, written through.
    void make_room(std::size_t bytes);

    ~AvDecoder() {
        av_buffer_unref(&unit);
        av_frame_free(&kept);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

void AvDecoder::make_room(std::size_t bytes) {
    const std::size_t needed = bytes + AV_INPUT_BUFFER_PADDING_SIZE;
    if (unit && av_buffer_is_writable(unit) && std::size_t(unit->size) >= needed) return;
    av_buffer_unref(&unit);
    unit = av_buffer_allocz(needed);  // written, so its pages are in place; none: hold tries again
}

bool AvDecoder::hold(std::span<const std::uint8_t> access_unit) {
    av_packet_unref(packet);
    const std::size_t needed = access_unit.size() + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!unit || !av_buffer_is_writable(unit) || unit->size < needed) {
        const std::size_t room = std::max(needed + needed / 4, unit ? unit->size : 0);
        av_buffer_unref(&unit);
        unit = av_buffer_alloc(room);
        if (!unit) return false;
    }
    std::copy(access_unit.begin(), access_unit.end(), unit->data);
    std::fill_n(unit->data + access_unit.size(), AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->buf = av_buffer_ref(unit);
    if (!packet->buf) return false;
    packet->data = unit->data;
    packet->size = int(access_unit.size());
    return true;
}

namespace {

Error av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return Error(text);
}

// The codec allocates whole macroblocks and aligned rows, a little more than the picture.
constexpr std::uint64_t kAlignmentRoom = 128;

void quiet_library_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool shown_format(const AVFrame& frame) {
    const auto format = AVPixelFormat(frame.format);
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

std::string unsupported_text(const AVFrame& frame) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(frame.format));
    return fmt::format("its pictures are in {}, and Kivo shows only 8-bit 4:2:0 H.264 video",
                       name ? name : "an unknown pixel format");
}

Result<RgbaImage> picture_of(const AVFrame& frame, std::uint64_t width, std::uint64_t height, resize::Size box,
                             FittedPicture& fitted, RgbaImage picture) {
    const auto w = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(std::max(frame.width, 0)), width));
    const auto h = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(std::max(frame.height, 0)), height));
    if (w == 0 || h == 0)
        return fail("a {}×{} decoded picture can't be shown at {}×{}", frame.width, frame.height, w, h);
    const Yuv420Planes planes{frame.data[0], frame.data[1], frame.data[2], frame.linesize[0], frame.linesize[1]};
    fitted.convert(planes, w, h, resize::fit_within(w, h, box), picture);
    return picture;
}

}  // namespace

unsigned decoder_threads(std::uint64_t width, std::uint64_t height, DecodePace pace, unsigned cores) {
    const unsigned most = std::max(cores, 1u);
    if (pace == DecodePace::Fastest) return most;
    constexpr std::uint64_t kFullHd = 1920 * 1080;
    const std::uint64_t pixels = std::min<std::uint64_t>(width, UINT32_MAX) *
                                 std::min<std::uint64_t>(height, UINT32_MAX);
    const std::uint64_t wanted = 1 + (pixels + kFullHd - 1) / kFullHd;
    return unsigned(std::min<std::uint64_t>(wanted, most));
}

Result<H264Decoder> H264Decoder::create(std::uint64_t width, std::uint64_t height, DecodePace pace) {
    quiet_library_log();  // failures come back as errors; the library's own log is noise
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return fail(libraries_error());
    auto av = std::make_unique<AvDecoder>();
    av->context = avcodec_alloc_context3(codec);
    av->packet = av_packet_alloc();
    av->frame = av_frame_alloc();
    av->kept = av_frame_alloc();
    if (!av->context || !av->packet || !av->frame || !av->kept)
        return fail("the H.264 decoder won't start: out of memory");
    // Damage is reported rather than concealed, pictures leave as soon as they
    // are decoded, and only slice threads run so that no frame waits in a queue.
    av->context->err_recognition |= AV_EF_EXPLODE;
    av->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    av->context->thread_type = FF_THREAD_SLICE;
    av->context->thread_count = int(decoder_threads(width, height, pace, std::thread::hardware_concurrency()));
    av->context->max_pixels = std::int64_t(std::min<std::uint64_t>(
        (std::min<std::uint64_t>(width, INT32_MAX) + kAlignmentRoom) * (std::min<std::uint64_t>(height, INT32_MAX) + kAlignmentRoom),
        INT64_MAX));
    if (const int code = avcodec_open2(av->context, codec, nullptr); code < 0)
        return fail(av_error(code).context("the H.264 decoder won't start"));
    H264Decoder decoder;
    decoder.av_ = std::move(av);
    decoder.width_ = width;
    decoder.height_ = height;
    return decoder;
}

H264Decoder::H264Decoder(H264Decoder&&) noexcept = default;
H264Decoder& H264Decoder::operator=(H264Decoder&&) noexcept = default;
H264Decoder::~H264Decoder() = default;

Result<std::optional<RgbaImage>> H264Decoder::push_sample(std::span<const std::uint8_t> access_unit,
                                                          bool want_picture) {
    const std::int64_t pts = sample_clock_++;
    drained_ = false;
    std::optional<RgbaImage> slot;
    AvDecoder& av = *av_;
    if (want_picture) av_frame_unref(av.kept);
    if (!av.hold(access_unit)) return fail("the H.264 decoder is out of memory");
    av.packet->pts = pts;
    for (;;) {
        const int sent = avcodec_send_packet(av.context, av.packet);
        if (sent == 0) break;
        if (sent != AVERROR(EAGAIN)) return fail(av_error(sent).context("the H.264 decoder rejected a frame"));
        // Full: take what is decoded, then hand the unit in again.
        if (auto taken = receive_pictures(want_picture, pts, slot); !taken) return fail(std::move(taken.error()));
    }
    if (auto taken = receive_pictures(want_picture, pts, slot); !taken) return fail(std::move(taken.error()));
    if (want_picture && !slot) {
        if (const int code = avcodec_send_packet(av.context, nullptr); code < 0)
            return fail(av_error(code).context("the H.264 decoder won't drain"));
        if (auto taken = receive_pictures(want_picture, pts, slot); !taken) return fail(std::move(taken.error()));
        avcodec_flush_buffers(av.context);
        drained_ = true;
    }
    return slot;
}

// Takes every picture the decoder has ready; the wanted one (by its stamp) is
// converted, all others are dropped unread.
Result<void> H264Decoder::receive_pictures(bool want_picture, std::int64_t want_pts, std::optional<RgbaImage>& slot) {
    AvDecoder& av = *av_;
    for (;;) {
        const int code = avcodec_receive_frame(av.context, av.frame);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
        if (code < 0) return fail(av_error(code).context("the H.264 decoder failed"));
        Result<void> converted;
        if (!shown_format(*av.frame)) {
            unsupported_ = unsupported_text(*av.frame);
            av_frame_unref(av.frame);
            return fail(Error(*unsupported_));
        }
        if (want_picture && !slot && av.frame->pts == want_pts) {
            av_frame_move_ref(av.kept, av.frame);
            auto picture = kept_picture();
            if (picture) slot = std::move(*picture);
            else converted = fail(std::move(picture.error()));
        }
        av_frame_unref(av.frame);
        if (!converted) {
            av_frame_unref(av.kept);
            return converted;
        }
    }
}

Result<RgbaImage> H264Decoder::kept_picture() {
    return picture_of(*av_->kept, width_, height_, box_, av_->fitted,
                      kept_pictures_ ? kept_pictures_->take() : RgbaImage());
}

void H264Decoder::expect_units_up_to(std::size_t bytes) { av_->make_room(bytes); }

Result<std::optional<RgbaImage>> H264Decoder::picture_again() {
    if (!av_->kept->data[0]) return std::nullopt;
    auto picture = kept_picture();
    if (!picture) return fail(std::move(picture.error()));
    return std::optional<RgbaImage>(std::move(*picture));
}

}  // namespace kivo::h264
