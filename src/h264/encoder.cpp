/*
 * Codes RGBA frames into an Annex B H.264 stream with libx264. Each new frame is converted into
 * the NV12 buffer the encoder keeps, and both new and repeated frames are coded from that buffer,
 * so a repeat needs an earlier conversion. What x264 returns goes through one filter that puts SPS
 * and PPS before keyframes and counts pictures. Finishing drains the pictures x264 still holds and
 * so comes last. A log callback stores x264's complaint beside its handle, where the error paths
 * pick it up.
 */
#include "h264/encoder.hpp"

#include <x264.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "h264/nal.hpp"
#include "h264/yuv.hpp"

namespace kivo::h264 {

// x264 reports its reasons only through its log; keep the last one as the
// cause of the next error.
struct X264Codec {
    x264_t* handle = nullptr;
    std::string last_complaint;

    ~X264Codec() {
        if (handle) x264_encoder_close(handle);
    }
    Error reason() const { return Error(last_complaint.empty() ? "x264 gave no reason" : last_complaint); }
};

namespace {

constexpr const char* kPreset = "veryfast";
constexpr int kBt709 = 1;  // colour primaries, transfer and matrix code of BT.709

void remember_complaint(void* codec, int level, const char* format, va_list args) {
    // x264's levels rise from errors to debug chatter, so a level above warning gives no reason
    // for a failure.
    if (level > X264_LOG_WARNING) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string& into = static_cast<X264Codec*>(codec)->last_complaint;
    into = text;
    while (!into.empty() && (into.back() == '\n' || into.back() == ' ')) into.pop_back();
}

// The order matters: the preset fills the whole struct, the lines after it override single fields,
// and the profile comes last to constrain the result.
Result<x264_param_t> screen_settings(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                     std::uint32_t bit_rate, X264Codec& codec) {
    x264_param_t p;
    if (x264_param_default_preset(&p, kPreset, "zerolatency") < 0)
        return fail("the H.264 encoder has no {} preset", kPreset);
    p.pf_log = remember_complaint;
    // x264 keeps this address for its later log calls, so the codec must not move; it sits on the
    // heap, and moving an H264Encoder moves only the pointer.
    p.p_log_private = &codec;
    p.i_log_level = X264_LOG_WARNING;
    p.i_width = int(width);
    p.i_height = int(height);
    p.i_csp = X264_CSP_NV12;
    p.i_fps_num = fps;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    // One tick lasts one frame, which lets the frame number serve as the timestamp: at 30 fps,
    // frame 45 is shown at 1.5 s.
    p.i_timebase_den = fps;
    p.b_vfr_input = 0;
    p.i_bframe = 0;
    // At most two seconds between keyframes: 60 frames at 30 fps.
    p.i_keyint_max = int(2 * fps);
    p.b_open_gop = 0;
    p.b_cabac = 1;
    p.rc.i_rc_method = X264_RC_ABR;
    // 1000000 bit/s gives 1000; rates below 1000 bit/s would divide down to 0 and are raised to 1.
    p.rc.i_bitrate = int(std::max<std::uint32_t>(bit_rate / 1000, 1));  // kbit/s
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    p.vui.i_colorprim = kBt709;
    p.vui.i_transfer = kBt709;
    p.vui.i_colmatrix = kBt709;
    // Must agree with rgba_to_nv12, which puts black at luma 16 rather than 0.
    p.vui.b_fullrange = 0;
    p.vui.i_sar_width = 1;
    p.vui.i_sar_height = 1;
    if (x264_param_apply_profile(&p, "high") < 0)
        return fail(codec.reason().context(fmt::format("the H.264 encoder can't make {}×{} video at {} fps", width,
                                                       height, fps)));
    return p;
}

// Joins one call's units into a single view without copying: units of 30, 10 and 500 bytes give
// 540 bytes from the first payload on. No units give an empty view.
std::span<const std::uint8_t> payload_of(const x264_nal_t* nals, int count) {
    if (count <= 0) return {};
    std::size_t size = 0;
    for (int i = 0; i < count; ++i) size += std::size_t(nals[i].i_payload);
    return {nals[0].p_payload, size};  // x264 keeps one call's units back to back
}

bool has_type(const std::vector<NalUnit>& units, std::uint8_t type) {
    for (const NalUnit& u : units)
        if (nal_type(u) == type) return true;
    return false;
}

bool is_parameter_set(NalUnit unit) { return nal_type(unit) == kSps || nal_type(unit) == kPps; }

}  // namespace

Result<void> check_encoder_size(std::uint32_t width, std::uint32_t height) {
    // Even sides are needed because NV12 stores one chroma pair for each 2 × 2 block.
    if (width < kMinSide || width > kMaxWidth || height < kMinSide || height > kMaxHeight || width % 2 ||
        height % 2)
        return fail("can't encode a {}×{} video: sides must be even, at least {} px and at most {}×{}", width, height,
                    kMinSide, kMaxWidth, kMaxHeight);
    return {};
}

Result<H264Encoder> H264Encoder::create(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                        std::uint32_t bit_rate) {
    if (auto size = check_encoder_size(width, height); !size) return fail(std::move(size.error()));
    // A rate of 0 would make the timebase denominator and the keyframe distance 0.
    fps = std::max<std::uint32_t>(fps, 1);
    auto codec = std::make_unique<X264Codec>();
    auto settings = screen_settings(width, height, fps, bit_rate, *codec);
    if (!settings) return fail(std::move(settings.error()));
    codec->handle = x264_encoder_open(&*settings);
    if (!codec->handle)
        return fail(codec->reason().context(
            fmt::format("the H.264 encoder can't make {}×{} video at {} fps", width, height, fps)));
    H264Encoder encoder;
    encoder.codec_ = std::move(codec);
    encoder.width_ = width;
    encoder.height_ = height;
    encoder.fps_ = fps;
    encoder.rgba_len_ = std::uint64_t(width) * height * 4;
    // A full luma plane and half as much again for the chroma: 64 × 64 takes 4096 + 2048 bytes.
    encoder.nv12_.resize(std::size_t(width) * height * 3 / 2);
    return encoder;
}

H264Encoder::H264Encoder(H264Encoder&&) noexcept = default;
H264Encoder& H264Encoder::operator=(H264Encoder&&) noexcept = default;
H264Encoder::~H264Encoder() = default;

Result<void> H264Encoder::encode_frame(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& out) {
    if (rgba.size() != rgba_len_) return fail("a frame takes {} bytes of RGBA here, got {}", rgba_len_, rgba.size());
    rgba_to_nv12(rgba, width_, height_, nv12_);
    converted_ = true;
    return encode_converted(out);
}

Result<void> H264Encoder::encode_repeat(std::vector<std::uint8_t>& out) {
    if (!converted_) return fail("no frame to repeat yet");
    return encode_converted(out);
}

Result<void> H264Encoder::encode_converted(std::vector<std::uint8_t>& out) {
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_NV12;
    in.img.i_plane = 2;
    in.img.plane[0] = nv12_.data();
    // The interleaved chroma starts right after the luma; its rows are as long, since half as many
    // pairs take two bytes each.
    in.img.plane[1] = nv12_.data() + std::size_t(width_) * height_;
    in.img.i_stride[0] = in.img.i_stride[1] = int(width_);
    in.i_pts = std::int64_t(frames_in_);
    x264_picture_t coded;
    x264_nal_t* nals = nullptr;
    int count = 0;
    codec_->last_complaint.clear();
    if (x264_encoder_encode(codec_->handle, &nals, &count, &in, &coded) < 0)
        return fail(codec_->reason().context("the H.264 encoder rejected a frame"));
    // Counted only after success, so a rejected frame leaves its number to the next one.
    ++frames_in_;
    // x264 owns these payloads and may reuse them at its next call, so the units to keep are
    // copied into `out` now.
    return take_output(payload_of(nals, count), coded.b_keyframe != 0, out);
}

Result<void> H264Encoder::finish(std::vector<std::uint8_t>& out) {
    while (x264_encoder_delayed_frames(codec_->handle) > 0) {
        x264_picture_t coded;
        x264_nal_t* nals = nullptr;
        int count = 0;
        codec_->last_complaint.clear();
        if (x264_encoder_encode(codec_->handle, &nals, &count, nullptr, &coded) < 0)
            return fail(codec_->reason().context("ending the H.264 stream"));
        if (auto taken = take_output(payload_of(nals, count), coded.b_keyframe != 0, out); !taken) return taken;
    }
    // A differing count is only logged: the bytes already appended stay and the call succeeds.
    if (pictures_out_ != frames_in_)
        log::target("kivo::h264")->warn("the H.264 encoder returned {} pictures for {} frames", pictures_out_,
                                        frames_in_);
    return {};
}

// Keyframes leave with their parameter sets in front, either the ones that came
// with them or the latest ones kept; SEI and other side units are dropped.
Result<void> H264Encoder::take_output(std::span<const std::uint8_t> stream, bool keyframe,
                                      std::vector<std::uint8_t>& out) {
    std::vector<NalUnit> units = split_annex_b(stream);
    // New sets replace the kept ones and stay among the units, so the loop below writes them in
    // their own place.
    if (has_type(units, kSps) && has_type(units, kPps)) {
        parameter_sets_.clear();
        for (const NalUnit& u : units)
            if (is_parameter_set(u)) parameter_sets_.emplace_back(u.begin(), u.end());
    } else if (keyframe || has_type(units, kIdrSlice)) {
        if (parameter_sets_.empty()) {
            if (auto filled = fill_parameter_sets(); !filled) return filled;
        }
        for (const auto& set : parameter_sets_) append_annex_b(out, set);
        // A lone SPS or PPS is taken out here, as the kept sets were just written in front.
        std::erase_if(units, is_parameter_set);
    }
    for (const NalUnit& u : units) {
        const std::uint8_t type = nal_type(u);
        if (type == kNonIdrSlice || type == kIdrSlice || type == kSps || type == kPps) append_annex_b(out, u);
        if (starts_picture(u)) ++pictures_out_;
    }
    return {};
}

Result<void> H264Encoder::fill_parameter_sets() {
    x264_nal_t* nals = nullptr;
    int count = 0;
    // This asks x264 for its headers without coding a frame; it also returns an SEI unit, which
    // isn't kept.
    if (x264_encoder_headers(codec_->handle, &nals, &count) < 0)
        return fail(codec_->reason().context("the H.264 encoder gave no SPS and PPS"));
    for (const NalUnit& u : split_annex_b(payload_of(nals, count)))
        if (is_parameter_set(u)) parameter_sets_.emplace_back(u.begin(), u.end());
    const bool complete = std::ranges::any_of(parameter_sets_, [](const auto& s) { return nal_type(s) == kSps; }) &&
                          std::ranges::any_of(parameter_sets_, [](const auto& s) { return nal_type(s) == kPps; });
    if (!complete) return fail("the H.264 encoder gave no SPS and PPS");
    return {};
}

namespace {

void warm_up_h264() {
    auto fail_log = [](const Error& e) {
        log::target("kivo::h264")->debug("couldn't warm up the H.264 encoder: {}", e.full());
    };
    auto encoder = H264Encoder::create(kMinSide, kMinSide, 30, 1000000);
    if (!encoder) return fail_log(encoder.error());
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> blank(std::size_t(kMinSide) * kMinSide * 4, 0);
    auto done = encoder->encode_frame(blank, out);
    if (done) done = encoder->finish(out);
    if (!done) fail_log(done.error());
}

}  // namespace

void start_warm_up() {
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            // A failed start is caught inside the call, so call_once counts it as done and later
            // calls don't try again.
            spawn("H.264 warm-up", warm_up_h264).detach();
        } catch (const std::system_error& e) {
            log::target("kivo::h264")->debug("couldn't start warming up the H.264 encoder: {}", e.what());
        }
    });
}

}  // namespace kivo::h264
