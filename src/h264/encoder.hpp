#pragma once
// The H.264 encoder over libx264: equally sized RGBA frames at a fixed rate in,
// an Annex B stream out, with SPS and PPS in front of every keyframe picture.
// An encoder lives and dies on the thread that made it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace kivo::h264 {

inline constexpr std::uint32_t kMinSide = 64;
inline constexpr std::uint32_t kMaxWidth = 4096;
inline constexpr std::uint32_t kMaxHeight = 2304;

struct X264Codec;  // the libx264 handle with the text of its last complaint

class H264Encoder {
public:
    // Fails for a size outside 64..4096 x 64..2304 or an odd side, and when
    // x264 refuses the settings. A frame rate of 0 counts as 1.
    static Result<H264Encoder> create(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                      std::uint32_t bit_rate);
    H264Encoder(H264Encoder&&) noexcept;
    H264Encoder& operator=(H264Encoder&&) noexcept;
    ~H264Encoder();

    // Converts one frame of exactly width * height * 4 bytes and appends every
    // coded picture that comes out, each unit behind 00 00 00 01. Frame i of
    // the encoder's life is stamped i.
    Result<void> encode_frame(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& out);
    // Encodes the last converted frame once more as the next frame, without
    // converting it again: a held picture filling a gap.
    Result<void> encode_repeat(std::vector<std::uint8_t>& out);
    // Ends the stream and appends the pictures still inside the encoder.
    Result<void> finish(std::vector<std::uint8_t>& out);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint64_t frames_in() const { return frames_in_; }
    std::uint64_t pictures_out() const { return pictures_out_; }

private:
    H264Encoder() = default;
    Result<void> take_output(std::span<const std::uint8_t> stream, bool keyframe, std::vector<std::uint8_t>& out);
    Result<void> fill_parameter_sets();
    Result<void> encode_converted(std::vector<std::uint8_t>& out);

    std::unique_ptr<X264Codec> codec_;
    std::vector<std::vector<std::uint8_t>> parameter_sets_;  // SPS and PPS of the latest keyframe
    std::vector<std::uint8_t> nv12_;                         // the last converted frame
    bool converted_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t fps_ = 1;
    std::uint64_t frames_in_ = 0;
    std::uint64_t pictures_out_ = 0;
    std::uint64_t rgba_len_ = 0;
};

// The size check of `H264Encoder::create` alone.
Result<void> check_encoder_size(std::uint32_t width, std::uint32_t height);

// Starts a thread that encodes one blank frame, the first time it is called in
// the process, so that a recording about to start finds the codec warm.
void start_warm_up();

}  // namespace kivo::h264
