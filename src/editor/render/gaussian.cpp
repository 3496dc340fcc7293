#include "editor/render/gaussian.hpp"

#include <algorithm>
#include <cmath>

namespace kivo::editor::render {

std::vector<float> gaussian_kernel(float sigma) {
    const int r = int(std::ceil(2.0f * sigma));
    std::vector<float> w(std::size_t(2 * r + 1));
    float sum = 0.0f;
    for (int i = -r; i <= r; ++i) {
        w[std::size_t(i + r)] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        sum += w[std::size_t(i + r)];
    }
    for (float& v : w) v /= sum;
    return w;
}

namespace {

// Filters `count` values spaced `step` apart (the channels of a pixel run
// side by side) along one line: out[i] = sum_k w[k] * line[i + (k - r) * step],
// with the line extended by its edge values. Written as one multiply-add per
// tap over the whole line so that the compiler vectorises it.
void filter_line(const float* line, std::size_t count, std::size_t step, const std::vector<float>& w,
                 std::vector<float>& padded, float* out) {
    const std::size_t r = w.size() / 2;
    const std::size_t n = count / step;  // samples along the line
    padded.resize((n + 2 * r) * step);
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t c = 0; c < step; ++c) {
            padded[i * step + c] = line[c];
            padded[(n + r + i) * step + c] = line[(n - 1) * step + c];
        }
    std::copy_n(line, count, padded.begin() + std::ptrdiff_t(r * step));
    std::fill_n(out, count, 0.0f);
    for (std::size_t k = 0; k < w.size(); ++k) {
        const float wk = w[k];
        const float* src = padded.data() + k * step;
        for (std::size_t i = 0; i < count; ++i) out[i] += wk * src[i];
    }
}

// Rows then columns over a float plane of width * step values per row.
template <typename Finish>
void blur_plane(std::vector<float>& plane, std::uint32_t width, std::uint32_t height, std::size_t step,
                float sigma, Finish finish) {
    const std::vector<float> w = gaussian_kernel(sigma);
    const std::size_t row = std::size_t(width) * step;
    std::vector<float> padded, out(row);
    for (std::uint32_t y = 0; y < height; ++y) {
        float* line = plane.data() + y * row;
        filter_line(line, row, step, w, padded, out.data());
        for (std::size_t i = 0; i < row; ++i) line[i] = finish(out[i]);
    }
    // Columns: the same multiply-add with whole rows as the vector.
    const std::size_t r = w.size() / 2;
    std::vector<float> result(plane.size(), 0.0f);
    for (std::uint32_t y = 0; y < height; ++y) {
        float* dst = result.data() + y * row;
        for (std::size_t k = 0; k < w.size(); ++k) {
            const std::int64_t sy = std::clamp<std::int64_t>(std::int64_t(y) + std::int64_t(k) - std::int64_t(r), 0,
                                                             std::int64_t(height) - 1);
            const float* src = plane.data() + std::size_t(sy) * row;
            const float wk = w[k];
            for (std::size_t i = 0; i < row; ++i) dst[i] += wk * src[i];
        }
        for (std::size_t i = 0; i < row; ++i) dst[i] = finish(dst[i]);
    }
    plane.swap(result);
}

}  // namespace

void gaussian_blur_rgba(RgbaImage& picture, float sigma) {
    if (picture.empty() || !(sigma > 0.0f)) return;
    std::vector<float> plane(picture.pixels.begin(), picture.pixels.end());
    blur_plane(plane, picture.width, picture.height, 4, sigma, [](float v) { return v; });
    for (std::size_t i = 0; i < plane.size(); ++i)
        picture.pixels[i] = std::uint8_t(std::clamp(std::lround(plane[i]), 0L, 255L));
}

void gaussian_blur_mask(std::vector<std::uint8_t>& mask, std::uint32_t width, std::uint32_t height, float sigma) {
    if (width == 0 || height == 0 || !(sigma > 0.0f)) return;
    std::vector<float> plane(mask.begin(), mask.end());
    blur_plane(plane, width, height, 1, sigma, [](float v) { return std::trunc(std::clamp(v, 0.0f, 255.0f)); });
    for (std::size_t i = 0; i < plane.size(); ++i) mask[i] = std::uint8_t(plane[i]);
}

}  // namespace kivo::editor::render
