#include "editor/render/gaussian.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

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

// Blurs `height` rows of `width` pixels of `step` interleaved byte channels in
// place: rows first, then columns of the row results. Only a ring of 2r + 1
// row results is kept, so the working memory is a few rows whatever the
// picture's size. `row_finish` and `col_finish` turn each pass's sums into
// the values stored (the mask truncates after both passes).
template <typename RowFinish, typename ColFinish>
void blur_bytes(std::uint8_t* data, std::size_t stride, std::uint32_t width, std::uint32_t height, std::size_t step,
                float sigma, RowFinish row_finish, ColFinish col_finish) {
    const std::vector<float> w = gaussian_kernel(sigma);
    const std::size_t r = w.size() / 2, taps = w.size();
    const std::size_t row = std::size_t(width) * step;
    std::vector<float> padded((std::size_t(width) + 2 * r) * step);
    std::vector<float> ring(taps * row), acc(row);
    std::uint32_t computed = 0;  // rows below this index are in the ring

    const auto compute_row = [&](std::uint32_t y) {
        const std::uint8_t* src = data + std::size_t(y) * stride;
        for (std::size_t i = 0; i < r; ++i)
            for (std::size_t c = 0; c < step; ++c) {
                padded[i * step + c] = src[c];
                padded[(width + r + i) * step + c] = src[(width - 1) * step + c];
            }
        for (std::size_t i = 0; i < row; ++i) padded[r * step + i] = src[i];
        float* out = &ring[(y % taps) * row];
        std::fill_n(out, row, 0.0f);
        for (std::size_t k = 0; k < taps; ++k) {
            const float wk = w[k];
            const float* in = padded.data() + k * step;
            for (std::size_t i = 0; i < row; ++i) out[i] += wk * in[i];
        }
        for (std::size_t i = 0; i < row; ++i) out[i] = row_finish(out[i]);
    };

    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t last = std::uint32_t(std::min<std::size_t>(height - 1, y + r));
        while (computed <= last) compute_row(computed++);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t k = 0; k < taps; ++k) {
            const auto sy = std::size_t(std::clamp<std::int64_t>(std::int64_t(y) + std::int64_t(k) - std::int64_t(r), 0,
                                                                 std::int64_t(height) - 1));
            const float* in = &ring[(sy % taps) * row];
            const float wk = w[k];
            for (std::size_t i = 0; i < row; ++i) acc[i] += wk * in[i];
        }
        std::uint8_t* out = data + std::size_t(y) * stride;
        for (std::size_t i = 0; i < row; ++i) out[i] = col_finish(acc[i]);
    }
}

}  // namespace

void gaussian_blur_rgba(RgbaImage& picture, float sigma) {
    gaussian_blur_rgba_area(picture, 0, 0, picture.width, picture.height, sigma);
}

void gaussian_blur_rgba_area(RgbaImage& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                             std::uint32_t height, float sigma) {
    if (width == 0 || height == 0 || !(sigma > 0.0f)) return;
    blur_bytes(
        picture.at(x0, y0), std::size_t(picture.width) * 4, width, height, 4, sigma, [](float v) { return v; },
        [](float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); });
}

void gaussian_blur_mask(std::vector<std::uint8_t>& mask, std::uint32_t width, std::uint32_t height, float sigma) {
    if (width == 0 || height == 0 || !(sigma > 0.0f)) return;
    const auto truncate = [](float v) { return std::trunc(std::clamp(v, 0.0f, 255.0f)); };
    blur_bytes(mask.data(), width, width, height, 1, sigma, truncate, [&](float v) { return std::uint8_t(truncate(v)); });
}

}  // namespace kivo::editor::render
