#pragma once
// Cuts an Annex B stream into access units the way an MP4 sample holds them:
// a new unit at each picture's first slice, the parameter sets in front of a
// keyframe joining the picture after them.

#include <cstdint>
#include <vector>

#include "h264/nal.hpp"

namespace kivo::h264::test {

inline std::vector<std::vector<std::uint8_t>> access_units(std::span<const std::uint8_t> stream) {
    std::vector<std::vector<std::uint8_t>> units;
    bool has_picture = false;
    for (const NalUnit& nal : split_annex_b(stream)) {
        const bool opens = starts_picture(nal) || nal_type(nal) == kSps;
        if (units.empty() || (opens && has_picture)) {
            units.emplace_back();
            has_picture = false;
        }
        append_annex_b(units.back(), nal);
        has_picture = has_picture || nal_type(nal) == kIdrSlice || nal_type(nal) == kNonIdrSlice;
    }
    return units;
}

}  // namespace kivo::h264::test
