#pragma once
// Splitting work on the rows of a large picture over threads.

#include <cstdint>
#include <functional>

namespace kivo {

// Pictures below this many pixels are worked on by the calling thread alone.
inline constexpr std::uint64_t kBandedPixels = 1 << 20;

// Runs `rows(y0, y1)` over consecutive bands of [0, height) on up to eight
// threads (one band per processor: the caller and the kept work pool) when
// width x height reaches kBandedPixels, else once on the calling thread. Returns when every band is done; the bands
// must touch disjoint rows of their output.
void for_row_bands(std::uint32_t width, std::uint32_t height,
                   const std::function<void(std::uint32_t y0, std::uint32_t y1)>& rows);

}  // namespace kivo
