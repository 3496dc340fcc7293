/*
 * Turns timed pictures from a channel into an H.264 MP4 file. `write_mp4` sets up the encoder, the
 * file and the muxer on the first picture, asks `frame_target` how many pictures the file should
 * hold by then, and has `encode_until` encode the picture and repeats of it up to that number.
 * Encoder output gathers in `annex_b`; `push_annex_b` cuts it into samples for the muxer, whose
 * bytes reach the file through `write_callback`. `finish` comes last: it drains the encoder, has
 * the index written and decides whether the file stays.
 */
#include "recorder/mp4_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "h264/nal.hpp"
#include "recorder/output_file.hpp"

namespace kivo::recorder {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLevelMacroblockRate = 983040;  // macroblocks a second at level 5.1
constexpr double kRateBudget = 983040.0 * 256 * 0.97;   // pixels a second: 97 % of that
constexpr std::uint64_t kMaxGapSeconds = 3600;

std::uint64_t macroblock_rate(std::uint32_t w, std::uint32_t h, std::uint32_t fps) {
    // Partly covered macroblocks count whole: 1920 x 1080 at 60 fps is 120 x 68 x 60 = 489,600 a
    // second.
    return std::uint64_t((w + 15) / 16) * ((h + 15) / 16) * std::max<std::uint32_t>(fps, 1);
}

bool encoder_takes(std::uint32_t w, std::uint32_t h, std::uint32_t fps) {
    return h264::check_encoder_size(w, h).has_value() && macroblock_rate(w, h, fps) <= kLevelMacroblockRate;
}

std::uint32_t even_side(double side, double limit) {
    // The limit applies after rounding and the odd bit goes last, so 1081.3 becomes 1080. A side
    // that ends below 64 is raised to it, even if that changes the proportions.
    auto v = std::uint32_t(std::min(std::round(side), limit));
    v &= ~1u;
    return v < 65 ? 64 : v;
}

std::uint64_t saturating_u64(double x) {
    // The negated test catches NaN too; converting NaN or an out-of-range double to an integer is
    // undefined.
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(x);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void remove_file(const fs::path& path) { ::unlink(path.c_str()); }

void append_length_prefixed(std::vector<std::uint8_t>& out, h264::NalUnit unit) {
    const auto n = std::uint32_t(unit.size());
    // Most significant byte first: a unit of 0x1234 bytes gets the prefix 00 00 12 34.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(n >> shift));
    out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace

EncoderSize fit_encoder_size(std::uint32_t width, std::uint32_t height, std::uint32_t width_cap, std::uint32_t fps) {
    if (width <= width_cap && encoder_takes(width, height, fps)) return {width, height};
    const double w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
    const double cap = std::clamp<std::uint32_t>(width_cap, h264::kMinSide, h264::kMaxWidth);
    const double f = std::max<std::uint32_t>(fps, 1);
    // Pixels grow with the square of the scale, hence the root. 5120 x 2880 at 30 fps gives about
    // 0.743, less than the 0.8 a cap of 4096 allows, so the result is 3802 x 2138.
    const double s_rate = std::sqrt(kRateBudget / f / (w * h));
    const double s = std::min({cap / w, h264::kMaxHeight / h, s_rate});
    const double s_min = std::max(h264::kMinSide / w, h264::kMinSide / h);
    // Reached with `s` of 1 or more when, say, a side is too short: 32 x 100 has an `s_min` of 2
    // and becomes 64 x 200. Otherwise the scale stays 1 and only the sides are made even.
    const double scale = s < 1 ? s : std::max(1.0, std::min(s_min, s));
    return {even_side(w * scale, cap), even_side(h * scale, h264::kMaxHeight)};
}

std::uint32_t mp4_bit_rate(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
    // 1920 x 1080 at 30 fps gives 9,331,200 bits a second; 4096 x 2304 at 30 fps would give 42
    // million and is held to 20 million.
    const double rate = double(width) * height * fps * 0.15;
    return std::uint32_t(std::clamp(rate, 1000000.0, 20000000.0));
}

std::uint64_t frame_target(double seconds, std::uint32_t fps, std::uint64_t frames_written, std::uint64_t& shift) {
    const std::uint64_t limit = saturating_add(frames_written, std::uint64_t(fps) * kMaxGapSeconds);
    // The frame falls in slot floor(seconds x fps), and the file must hold that slot too, hence
    // the 1: 0.5 s at 30 fps asks for 16 pictures.
    std::uint64_t target = saturating_add(saturating_u64(std::floor(seconds * fps)), 1);
    target = target > shift ? target - shift : 0;
    if (target > limit) {
        // With 10 pictures written at 30 fps, a frame at 7200 s asks for 216,001 but the limit is
        // 108,010. The shift grows by 107,991, so the frame one slot later asks for 108,011 and
        // the rhythm goes on.
        shift = saturating_add(shift, target - limit);
        target = limit;
    }
    return target;
}

int Mp4Sink::write_callback(std::int64_t offset, const std::uint8_t* data, std::size_t size, void* context) {
    auto& target = *static_cast<Mp4WriteTarget*>(context);
    if (size == 0 || target.error) return 0;
    // `pwrite` may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from where it got to. A return of 0 counts as an I/O error, or the loop might not end.
    while (size > 0) {
        const ssize_t n = ::pwrite(target.file.get(), data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            target.error = errno_error("writing", n < 0 ? errno : EIO);
            break;
        }
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return 0;  // the muxer carries on; the failure comes to light in check_status
}

Result<void> Mp4Sink::check_status(const Mp4WriteTarget* target, int status) {
    // Looked at before the status, because the callback reports 0 to the muxer even after a failed
    // write.
    if (target && target->error) return fail(target->error->context("writing the video file"));
    if (status != 0) return fail("writing the video file failed ({})", status);
    return {};
}

Result<void> Mp4Sink::push_annex_b() {
    std::vector<h264::NalUnit> parameter_sets;
    samples.clear();
    sample_spans.clear();
    for (const h264::NalUnit& unit : h264::split_annex_b(annex_b)) {
        const std::uint8_t type = h264::nal_type(unit);
        if (type == h264::kSps || type == h264::kPps) {
            parameter_sets.push_back(unit);
        } else if (type == h264::kNonIdrSlice || type == h264::kIdrSlice) {
            // A picture may consist of several slices; only the first slice of a picture opens a
            // span. Spans hold offsets, not pointers, since `samples` may move as it grows.
            if (sample_spans.empty() || h264::starts_picture(unit)) sample_spans.push_back({samples.size(), 0, false});
            append_length_prefixed(samples, unit);
            sample_spans.back().size = samples.size() - sample_spans.back().at;
            if (type == h264::kIdrSlice) sample_spans.back().keyframe = true;
        }
    }
    annex_b.clear();
    // Parameter sets go to the muxer before the pictures of the same round. Units other than these
    // and slices were left out above.
    for (const h264::NalUnit& set : parameter_sets) {
        const int status = h264::nal_type(set) == h264::kSps ? muxer->set_sps(track, set) : muxer->set_pps(track, set);
        if (auto checked = check_status(target.get(), status); !checked) return checked;
    }
    for (const SampleSpan& picture : sample_spans) {
        if (samples_written == 0 && !picture.keyframe) continue;  // a file starts with a keyframe
        const std::span<const std::uint8_t> bytes(samples.data() + picture.at, picture.size);
        const int status = muxer->put_sample(track, bytes, 1, picture.keyframe);
        ++samples_written;
        if (auto checked = check_status(target.get(), status); !checked) return checked;
    }
    return {};
}

namespace {

constexpr const char* kNoFrames = "no frames were captured";

// The first frame decides the size, the bit rate and the encoder; the file
// and the muxer come after the encoder, so a refused size leaves no file.
Result<Mp4Sink> set_up(const RgbaImage& first, std::uint32_t fps, const fs::path& path) {
    const std::uint32_t f = std::max<std::uint32_t>(fps, 1);
    EncoderSize size{first.width, first.height};
    if (!encoder_takes(size.width, size.height, f)) size = fit_encoder_size(size.width, size.height, h264::kMaxWidth, f);
    auto encoder = h264::H264Encoder::create(size.width, size.height, f, mp4_bit_rate(size.width, size.height, f));
    if (!encoder) return fail(std::move(encoder.error()));
    auto file = create_output_file(path);
    if (!file) return fail(std::move(file.error()).context("creating the video file"));
    Mp4Sink sink{.encoder = std::move(*encoder)};
    // On the heap because the muxer keeps this raw pointer while the sink itself is moved out of
    // here and into the caller's optional.
    sink.target = std::make_unique<Mp4WriteTarget>();
    sink.target->file = std::move(*file);
    sink.muxer = Mp4Muxer::open(Mp4Sink::write_callback, sink.target.get());
    if (!sink.muxer) {
        sink.target.reset();
        remove_file(path);
        return fail("can't start the video file (out of memory)");
    }
    // Opening the muxer has already written to the file, and a failure there shows only in the
    // target, so it is checked with a neutral status.
    Result<void> ready = Mp4Sink::check_status(sink.target.get(), 0);
    if (ready) {
        sink.track = sink.muxer->add_track(f, size.width, size.height);
        if (sink.track < 0) ready = fail("can't add a video track ({})", sink.track);
    }
    if (!ready) {
        // The muxer goes before the target it writes through, and the file is closed before its
        // name is removed.
        sink.muxer.reset();
        sink.target.reset();
        remove_file(path);
        return fail(std::move(ready.error()));
    }
    sink.width = size.width;
    sink.height = size.height;
    sink.fps = f;
    // Room for a round of output as large as a raw picture, touched now,
    // before the first frame is encoded: the buffers then never reach fresh
    // memory as keyframes grow.
    const std::size_t room = std::size_t(size.width) * size.height * 3 / 2;
    for (std::vector<std::uint8_t>* buffer : {&sink.annex_b, &sink.samples}) {
        // `resize` writes zeros through the whole buffer; `clear` then empties it but keeps the
        // capacity.
        buffer->resize(room);
        buffer->clear();
    }
    return sink;
}

// Encodes the picture until the file holds `target` pictures or the stop flag
// is set; repeats reuse the picture the encoder already converted.
Result<void> encode_until(Mp4Sink& sink, const RgbaImage& picture, std::uint64_t target,
                          const std::atomic<bool>& stop) {
    for (bool first = true; sink.frames_written < target; first = false) {
        if (stop.load()) return {};
        auto encoded = first ? sink.encoder.encode_frame(picture.pixels, sink.annex_b)
                             : sink.encoder.encode_repeat(sink.annex_b);
        // Counted and pushed before the encoder's result is looked at, so output it delivered
        // before failing still reaches the file. If both fail, the push error is returned.
        ++sink.frames_written;
        if (auto pushed = sink.push_annex_b(); !pushed) return pushed;
        if (!encoded) return encoded;
    }
    return {};
}

const RgbaImage& fitted(Mp4Sink& sink, const RgbaImage& frame, RgbaImage& resized) {
    if (frame.width == sink.width && frame.height == sink.height) return frame;
    // Building a resampler is repeated only when the incoming size changes. The reference returned
    // is to the caller's `frame` or `resized`, so it lasts as long as they do.
    if (!sink.resampler || sink.resampler->src_width != frame.width || sink.resampler->src_height != frame.height)
        sink.resampler = resize::make_resampler(frame.width, frame.height, sink.width, sink.height);
    resize::resize_rgba(*sink.resampler, frame, resized);  // into the kept picture
    return resized;
}

Result<std::optional<Error>> finish(Mp4Sink& sink, std::optional<Error> error, const fs::path& path,
                                    bool keep_partial) {
    // The encoder may still hold pictures, which are drained here; after a failed write there is
    // no point. An error from the capture loop takes precedence over one from draining.
    if (!sink.finished && !sink.target->error) {
        sink.finished = true;
        auto ended = sink.encoder.finish(sink.annex_b);
        auto pushed = sink.push_annex_b();
        if (!pushed) ended = std::move(pushed);
        if (!ended && !error) error = std::move(ended.error());
    }
    // Runs even after an encoding error, because a partial file that is kept needs its index to be
    // playable.
    const int status = sink.muxer->close();
    auto closed = Mp4Sink::check_status(sink.target.get(), status);
    sink.muxer.reset();
    sink.target.reset();  // closes the file
    // A write failure removes the file even with `keep_partial`.
    if (!closed) {
        remove_file(path);
        return fail(std::move(closed.error()));
    }
    if (error) {
        if (keep_partial && sink.samples_written > 0) return std::optional<Error>(std::move(*error));
        remove_file(path);
        return fail(std::move(*error));
    }
    // Possible without any error, since pictures before the first keyframe are not written.
    if (sink.samples_written == 0) {
        remove_file(path);
        return fail("the video encoder returned no pictures");
    }
    return std::optional<Error>();
}

}  // namespace

Result<std::optional<Error>> write_mp4(FrameReceiver frames, std::uint32_t fps, const fs::path& path,
                                       const std::atomic<bool>& stop, bool keep_partial) {
    std::optional<Mp4Sink> sink;
    std::optional<Error> error;
    RgbaImage resized;
    while (auto frame = frames.recv()) {
        // The stop flag ends the loop but not the cleanup: `finish` still completes the file if
        // there is one.
        if (stop.load()) break;
        if (!sink) {
            auto made = set_up(frame->image, fps, path);
            if (!made) return fail(std::move(made.error()));
            sink.emplace(std::move(*made));
        }
        const std::uint64_t target =
            frame_target(seconds_of(frame->time), sink->fps, sink->frames_written, sink->shift);
        if (target <= sink->frames_written) continue;
        if (auto done = encode_until(*sink, fitted(*sink, frame->image, resized), target, stop); !done) {
            error = std::move(done.error());
            break;
        }
    }
    if (!sink) return fail(kNoFrames);
    return finish(*sink, std::move(error), path, keep_partial);
}

}  // namespace kivo::recorder
