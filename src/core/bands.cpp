#include "core/bands.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
#include "core/thread.hpp"

namespace kivo {

void for_row_bands(std::uint32_t width, std::uint32_t height,
                   const std::function<void(std::uint32_t, std::uint32_t)>& rows) {
    const std::uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const std::uint32_t bands = std::uint64_t(width) * height >= kBandedPixels ? std::min(cores, height) : 1;
    if (bands <= 1) {
        rows(0, height);
        return;
    }
    std::vector<JoinHandle<void>> workers;
    for (std::uint32_t i = 1; i < bands; ++i) {
        const auto y0 = std::uint32_t(std::uint64_t(height) * i / bands);
        const auto y1 = std::uint32_t(std::uint64_t(height) * (i + 1) / bands);
        workers.push_back(spawn("row band", [&rows, y0, y1] { rows(y0, y1); }));
    }
    rows(0, std::uint32_t(std::uint64_t(height) / bands));  // the caller takes the first band itself
    for (auto& worker : workers) {
        const auto done = worker.join();
        KIVO_CHECK(done.has_value(), "a row band failed");
    }
}

}  // namespace kivo
