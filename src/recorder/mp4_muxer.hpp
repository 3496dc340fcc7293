#pragma once
// A plain (not fragmented) MP4 with one H.264 track, written through a
// callback that may be asked to write at any offset. Samples go straight to
// the file; the index is kept in memory and written at `close`. Every call
// returns a status: 0 for success, a negative code otherwise.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kivo::recorder {

// Writes `size` bytes at `offset` of the file; returns 0 on success.
using Mp4WriteFn = int (*)(std::int64_t offset, const std::uint8_t* data, std::size_t size, void* context);

enum Mp4Status : int {
    kMp4Ok = 0,
    kMp4BadTrack = -1,
    kMp4NoParameterSets = -2,
    kMp4WriteFailed = -3,
};

class Mp4Muxer {
public:
    // Writes the file type and the start of the media data. Nothing only when
    // memory runs out.
    static std::unique_ptr<Mp4Muxer> open(Mp4WriteFn write, void* context);

    // The one video track (AVC, language "und"); its id, or a negative status.
    int add_track(std::uint32_t time_scale, std::uint32_t width, std::uint32_t height);
    // The first SPS and PPS are kept; the encoder repeats them before every
    // keyframe, and repeats change nothing.
    int set_sps(int track, std::span<const std::uint8_t> sps);
    int set_pps(int track, std::span<const std::uint8_t> pps);
    // A sample: length-prefixed NAL units lasting `duration` ticks.
    int put_sample(int track, std::span<const std::uint8_t> sample, std::uint32_t duration, bool keyframe);
    // Completes the media data's size and writes the index.
    int close();

private:
    Mp4Muxer(Mp4WriteFn write, void* context) : write_(write), context_(context) {}
    int write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> movie_box() const;

    Mp4WriteFn write_;
    void* context_;
    bool has_track_ = false;
    std::uint32_t time_scale_ = 1;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> sps_;
    std::vector<std::uint8_t> pps_;
    std::vector<std::uint32_t> sizes_;
    std::vector<std::uint64_t> offsets_;
    std::vector<std::uint32_t> durations_;
    std::vector<std::uint32_t> keyframes_;  // 1-based sample numbers
    std::uint64_t end_ = 0;                 // where the next sample goes
};

}  // namespace kivo::recorder
