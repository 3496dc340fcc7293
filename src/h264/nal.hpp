#pragma once
// H.264 NAL units in the two forms they reach us: an Annex B byte stream
// (units behind 00 00 01 start codes) from the encoder, and MP4 samples
// (units behind big-endian length prefixes).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kivo::h264 {

using NalUnit = std::span<const std::uint8_t>;

// The unit types the program acts on.
enum NalType : std::uint8_t {
    kNonIdrSlice = 1,
    kIdrSlice = 5,
    kSei = 6,
    kSps = 7,
    kPps = 8,
};

inline std::uint8_t nal_type(NalUnit unit) { return unit.empty() ? 0 : unit[0] & 0x1F; }

// A slice whose first_mb_in_slice is 0 (coded as the single bit 1) starts a
// new picture, however many slices the picture has.
inline bool starts_picture(NalUnit unit) {
    const std::uint8_t type = nal_type(unit);
    return (type == kNonIdrSlice || type == kIdrSlice) && unit.size() > 1 && (unit[1] & 0x80) != 0;
}

// Units in stream order, without start codes and trailing zero bytes; empty
// units and bytes before the first start code are left out.
std::vector<NalUnit> split_annex_b(std::span<const std::uint8_t> bytes);

// Units behind `prefix_size`-byte lengths; a length past the end yields the
// rest of the data, a zero length yields nothing, a prefix size of 0 no units.
std::vector<NalUnit> split_length_prefixed(std::span<const std::uint8_t> bytes, std::size_t prefix_size);

// Appends 00 00 00 01 and the unit.
void append_annex_b(std::vector<std::uint8_t>& out, NalUnit unit);

}  // namespace kivo::h264
