#include "core/argb32.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {
namespace {

// A row of premultiplied pixels, opaque but for one translucent pixel at
// `at` (none when `at` is past the end): in the middle of a run of sixteen,
// at its ends, and in the few pixels after the last whole run.
std::vector<std::uint8_t> opaque_row(std::size_t n, std::size_t at, std::uint8_t alpha) {
    std::vector<std::uint8_t> row(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = &row[i * 4];
        p[kR] = std::uint8_t(i * 7), p[kG] = std::uint8_t(i * 3), p[kB] = std::uint8_t(255 - i), p[kA] = 255;
        if (i == at) p[kR] = p[kG] = p[kB] = std::uint8_t(alpha / 2), p[kA] = alpha;
    }
    return row;
}

// The row's opacity comes with its pixels, which are those of the pixel-by-pixel form.
TEST(Argb32, UnpremultipliedRowTellsWhetherEveryPixelIsOpaque) {
    const std::size_t n = 37;  // two runs of sixteen and five more
    for (const std::uint8_t alpha : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(128), std::uint8_t(254)})
        for (const std::size_t at : {std::size_t(0), std::size_t(7), std::size_t(15), std::size_t(16), std::size_t(31),
                                     std::size_t(32), std::size_t(36), n}) {
            SCOPED_TRACE("alpha " + std::to_string(alpha) + " at " + std::to_string(at));
            const std::vector<std::uint8_t> row = opaque_row(n, at, alpha);
            std::vector<std::uint8_t> got(n * 4), want(n * 4);
            EXPECT_EQ(unpremultiply_argb32_row(row.data(), got.data(), n), at == n);
            for (std::size_t i = 0; i < n; ++i) unpremultiply_argb32(&row[i * 4], &want[i * 4]);
            EXPECT_EQ(got, want);
        }
}

}  // namespace
}  // namespace kivo
