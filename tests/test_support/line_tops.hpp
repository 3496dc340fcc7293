#pragma once
// Where the lines of a picture of text start, to tell an evenly spaced page
// from one with a line moved, cut or repeated.

#include <cstdint>
#include <string>
#include <vector>

#include "core/image.hpp"

namespace kivo::test_support {

// The rows where a line's ink starts: a row with a dark pixel under one without.
inline std::vector<std::uint32_t> line_tops(const RgbaImage& picture) {
    std::vector<std::uint32_t> tops;
    bool above = false;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        bool inked = false;
        for (std::uint32_t x = 0; x < picture.width && !inked; ++x) inked = picture.at(x, y)[0] < 128;
        if (inked && !above) tops.push_back(y);
        above = inked;
    }
    return tops;
}

// The distances between the tops, for a failure message.
inline std::string pitches(const std::vector<std::uint32_t>& tops) {
    std::string out;
    for (std::size_t i = 1; i < tops.size(); ++i) out += std::to_string(tops[i] - tops[i - 1]) + " ";
    return out;
}

}  // namespace kivo::test_support
