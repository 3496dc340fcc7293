#pragma once
// A step picture: its PNG bytes, made once and then only shared. Pixels are
// decoded on demand and never kept here, so a long guide holds compressed
// pictures only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::guide {

struct Shot;
using ShotRef = std::shared_ptr<const Shot>;

struct Shot {
    std::vector<std::uint8_t> png;
    std::uint64_t hash = 0;  // shot_hash of `png`: equal hashes are the same picture
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // PNG at the fast level. Error context: "encoding a screenshot".
    static Result<ShotRef> encode(const RgbaImage& picture);
    // Stored PNG bytes, kept as they are; only the header is read.
    // Error context: "reading a screenshot".
    static Result<ShotRef> from_png(std::vector<std::uint8_t> png);
    // Error context: "decoding a screenshot".
    static Result<RgbaImage> decode(std::span<const std::uint8_t> png);
};

// SipHash-1-3 with zero keys over the byte count (8 bytes, little-endian) and
// the bytes. Stored picture names are this value, so it never changes.
std::uint64_t shot_hash(std::span<const std::uint8_t> png);

// "{:016x}.png": the name a picture is stored under.
std::string shot_file_name(std::uint64_t hash);

}  // namespace kivo::guide
