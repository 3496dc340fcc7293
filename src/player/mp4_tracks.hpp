#pragma once
// The tracks of a plain MP4 as its boxes give them: what a frame table is
// built from. Every count is checked against the bytes of its box before
// anything is reserved for it.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "player/mp4_boxes.hpp"

namespace kivo::player {

struct TimeRun {
    std::uint32_t count = 0;
    std::int64_t value = 0;  // the decode delta, or the signed composition offset
};

struct ChunkRun {
    std::uint32_t first_chunk = 0;
    std::uint32_t samples_per_chunk = 0;
};

struct AvcConfig {
    std::vector<std::vector<std::uint8_t>> sps;
    std::vector<std::vector<std::uint8_t>> pps;
    std::uint32_t nal_length_size = 4;
};

struct Mp4Track {
    std::uint32_t track_id = 0;
    std::uint32_t handler = 0;
    std::uint32_t time_scale = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<AvcConfig> avc;  // only with an avc1 sample entry
    std::vector<TimeRun> stts;
    std::optional<std::vector<TimeRun>> ctts;
    std::optional<std::vector<std::uint32_t>> stss;
    std::vector<ChunkRun> stsc;
    std::uint32_t sample_size = 0;   // 0: each sample's size is in `sizes`
    std::uint32_t sample_count = 0;
    std::vector<std::uint32_t> sizes;  // left empty when sample_count is beyond any video
    std::optional<std::vector<std::uint64_t>> stco;
    std::optional<std::vector<std::uint64_t>> co64;
};

// The tracks of the file's first movie box by track id.
Result<std::map<std::uint32_t, Mp4Track>> read_mp4_tracks(BufferedReader& file);

}  // namespace kivo::player
