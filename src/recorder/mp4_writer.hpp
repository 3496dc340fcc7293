#pragma once
// Frames to an MP4 file with one H.264 track at a constant frame rate: each
// sample lasts one tick of a time scale equal to the frame rate, so frames are
// repeated to fill gaps and dropped when their slot is already taken.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/unique_fd.hpp"
#include "h264/encoder.hpp"
#include "recorder/captured_frame.hpp"
#include "recorder/mp4_muxer.hpp"
#include "resize/resize.hpp"

namespace kivo::recorder {

struct EncoderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const EncoderSize&) const = default;
};

// The size the encoder gets for a w x h picture: kept when the encoder takes
// it, otherwise scaled down (never up, except to reach 64 pixels) to fit the
// width cap, 4096 x 2304 and 97 % of level 5.1's macroblock rate, with even sides.
EncoderSize fit_encoder_size(std::uint32_t width, std::uint32_t height, std::uint32_t width_cap, std::uint32_t fps);

// Width x height x fps x 0.15 bits per second within 1 to 20 Mbit/s.
std::uint32_t mp4_bit_rate(std::uint32_t width, std::uint32_t height, std::uint32_t fps);

// The constant-frame-rate rule: how many pictures the file should hold once a
// frame stamped `seconds` is in. A jump of more than an hour of frames is cut
// to an hour, and what was cut grows `shift`, which comes off every later
// frame too. The frame is encoded (target - frames_written) times when that is
// positive, else dropped.
std::uint64_t frame_target(double seconds, std::uint32_t fps, std::uint64_t frames_written, std::uint64_t& shift);

// Where the muxer's bytes go; the first failure is kept and later writes skipped.
struct Mp4WriteTarget {
    UniqueFd file;
    std::optional<Error> error;
};

struct Mp4Sink {
    h264::H264Encoder encoder;
    std::vector<std::uint8_t> annex_b;  // encoder output not yet handed to the muxer
    // The pictures of one round of output, back to back, and where each lies.
    // Kept from round to round: a keyframe runs to hundreds of kilobytes, and
    // memory made afresh for each would cost page faults every two seconds.
    struct SampleSpan {
        std::size_t at = 0, size = 0;
        bool keyframe = false;
    };
    std::vector<std::uint8_t> samples;
    std::vector<SampleSpan> sample_spans;
    std::optional<resize::Resampler> resampler;
    std::unique_ptr<Mp4WriteTarget> target;  // before the muxer, which writes through it until it goes
    std::unique_ptr<Mp4Muxer> muxer;
    int track = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frames_written = 0;
    std::uint64_t samples_written = 0;
    std::uint64_t shift = 0;
    std::uint32_t fps = 1;
    bool finished = false;

    // Splits `annex_b` into parameter sets and pictures of 4-byte
    // length-prefixed slices and hands them to the muxer; pictures before
    // the first keyframe are dropped.
    Result<void> push_annex_b();
    static int write_callback(std::int64_t offset, const std::uint8_t* data, std::size_t size, void* target);
    static Result<void> check_status(const Mp4WriteTarget* target, int status);
};

// Success carries a non-fatal error when the file was kept after a failure
// (only with `keep_partial`). The file exists only once the first frame came
// and the encoder started; it is removed on every failure.
Result<std::optional<Error>> write_mp4(FrameReceiver frames, std::uint32_t fps, const std::filesystem::path& path,
                                       const std::atomic<bool>& stop, bool keep_partial);

}  // namespace kivo::recorder
