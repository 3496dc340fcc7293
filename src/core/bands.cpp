/*
 * Cuts a picture's rows into nearly equal bands for run_parts, or makes one direct call for a
 * small picture or a single processor.
 */
#include "core/bands.hpp"

#include <algorithm>
#include <thread>

#include "core/work_pool.hpp"

namespace kivo {

void for_row_bands(std::uint32_t width, std::uint32_t height,
                   const std::function<void(std::uint32_t, std::uint32_t)>& rows) {
    // hardware_concurrency may return 0 when unknown; that becomes 1.
    const std::uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const std::uint32_t bands = std::uint64_t(width) * height >= kBandedPixels ? std::min(cores, height) : 1;
    if (bands <= 1) {
        rows(0, height);
        return;
    }
    run_parts(bands, [&](std::uint32_t i) {
        // Multiplying before dividing leaves no gaps: 10 rows in 4 bands start at 0, 2, 5 and 7.
        rows(std::uint32_t(std::uint64_t(height) * i / bands), std::uint32_t(std::uint64_t(height) * (i + 1) / bands));
    });
}

}  // namespace kivo
