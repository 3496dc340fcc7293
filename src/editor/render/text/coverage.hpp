#pragma once
// Exact-area anti-aliasing scan conversion: each line segment adds its signed
// area to a buffer, and a running sum over the buffer gives each pixel's
// coverage.

#include <cstdint>
#include <vector>

namespace kivo::editor::render {

class CoverageBuffer {
public:
    CoverageBuffer(std::uint32_t width, std::uint32_t height);
    // Coordinates in pixels relative to the buffer's top-left corner, y down.
    void line(float x0, float y0, float x1, float y1);
    void quad(float x0, float y0, float cx, float cy, float x1, float y1);
    void cubic(float x0, float y0, float c1x, float c1y, float c2x, float c2y, float x1, float y1);
    // Calls f(column, row, coverage in [0, 1]) for every pixel, row by row.
    template <typename F>
    void for_each(F&& f) const {
        float sum = 0.0f;
        for (std::uint32_t y = 0; y < height_; ++y)
            for (std::uint32_t x = 0; x < width_; ++x) {
                sum += area_[std::size_t(y) * width_ + x];
                const float c = sum < 0 ? -sum : sum;
                f(x, y, c < 1.0f ? c : 1.0f);
            }
    }

private:
    std::uint32_t width_, height_;
    std::vector<float> area_;  // width * height plus slack for the last row's spill
};

}  // namespace kivo::editor::render
