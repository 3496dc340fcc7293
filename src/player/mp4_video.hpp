#pragma once
// An MP4's video track as a flat frame table: where each frame's bytes lie,
// when it is decoded and whether it is a keyframe. Opening checks the box
// structure and every table against the file's size; afterwards a frame
// costs one read of exactly its bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "player/byte_source.hpp"

namespace kivo::player {

struct FrameEntry {
    std::uint64_t offset = 0;  // absolute, in the file
    double time = 0;           // decode time in seconds from the track's start
    std::uint32_t size = 0;    // bytes, at most kMaxFrameBytes
    bool keyframe = false;
};

// Limits against hostile tables.
inline constexpr std::uint64_t kMaxFrames = 4'194'304;
inline constexpr std::uint32_t kMaxFrameBytes = 67'108'864;
// A frame whose RGBA picture would be larger is refused at open.
inline constexpr std::uint64_t kMaxFrameRgbaBytes = 512ull << 20;

struct Mp4Video {
    std::vector<FrameEntry> frames;  // decode order
    std::vector<std::uint8_t> sps;   // the first of the track's configuration, no prefix
    std::vector<std::uint8_t> pps;
    std::unique_ptr<ByteSource> file;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t nal_length_size = 4;
    double duration = 0;  // seconds
    bool has_b_frames = false;

    // Any failure comes back as "not a readable MP4" with the reason as cause.
    static Result<Mp4Video> open(std::unique_ptr<ByteSource> file);

    // Fills `sample` with frame i, each NAL unit behind a 4-byte big-endian
    // length. `loaded` remembers which frame the buffer holds, so reading the
    // same frame twice costs nothing; it is cleared on failure.
    Result<void> read_sample(std::vector<std::uint8_t>& sample, std::optional<std::size_t>& loaded,
                             std::size_t i) const;
};

}  // namespace kivo::player
