/*
 * Samples the same 64 columns in every row of a picture, so that two rows can be compared by the
 * summed difference of their greys, wherever they lie in their frames.
 */
#include "scroll/row_signatures.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kivo::scroll {

std::vector<RowSignature> row_signatures(const RgbaImage& picture) {
    if (picture.empty()) return {};
    float c = float(picture.width) * 0.94f;
    std::uint64_t span = c >= float(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                                : std::uint64_t(c);
    std::array<std::uint32_t, 64> columns{};
    // A picture narrower than the samples repeats columns: at width 10 the span is 9 and the last
    // sample reads column 8.
    for (std::uint32_t j = 0; j < 64; ++j) columns[j] = std::uint32_t(std::min<std::uint64_t>(j * span / 64, picture.width - 1));

    std::vector<RowSignature> out(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t j = 0; j < 64; ++j) {
            const std::uint8_t* p = picture.at(columns[j], y);
            // The weights add up to 10, so white stays 255 and the result fits a byte.
            out[y][j] = std::uint8_t((3u * p[0] + 6u * p[1] + p[2]) / 10u);
        }
    return out;
}

unsigned signature_distance(const RowSignature& a, const RowSignature& b) {
    unsigned sum = 0;
    for (std::size_t j = 0; j < a.size(); ++j) sum += unsigned(std::abs(int(a[j]) - int(b[j])));
    return sum;
}

bool sample_hit(const RowSignature& a, const RowSignature& b) {
    unsigned sum = 0;
    for (std::size_t j = 0; j < a.size(); j += 8) {
        for (std::size_t k = j; k < j + 8; ++k) sum += unsigned(std::abs(int(a[k]) - int(b[k])));
        // The sum only grows, so stopping after a group of eight cannot change the answer.
        if (sum >= 256) return false;
    }
    return true;
}

bool is_textured(const RowSignature& signature) {
    auto [lo, hi] = std::ranges::minmax(signature);
    return hi - lo > 10;
}

}  // namespace kivo::scroll
