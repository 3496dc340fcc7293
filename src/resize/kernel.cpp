/*
 * Works out which input pixels feed each output pixel along one axis, and with what weight. Each
 * output pixel's centre is placed on the input axis, the kernel is sampled at the input centres
 * within its reach, and the samples are divided by their sum. Shrinking stretches the kernel by
 * the scale, while enlarging leaves it at its own width.
 */
#include "resize/kernel.hpp"

#include <algorithm>
#include <cmath>

namespace kivo::resize {

double kernel(Filter filter, double x) {
    const double a = std::fabs(x);
    if (filter == Filter::Linear) return a < 1.0 ? 1.0 - a : 0.0;
    if (filter == Filter::CatmullRom) {  // the cubic with a = -1/2
        if (a < 1.0) return 1.5 * a * a * a - 2.5 * a * a + 1.0;
        if (a < 2.0) return -0.5 * a * a * a + 2.5 * a * a - 4.0 * a + 2.0;
        return 0.0;
    }
    // Mitchell-Netravali with B = C = 1/3.
    if (a < 1.0) return (7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0;
    if (a < 2.0) return (-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

// Must match the distance at which kernel() drops to zero, or inputs would be missed.
double reach(Filter filter) { return filter == Filter::Linear ? 1.0 : 2.0; }

// Both sizes must be above zero.
AxisWeights axis_weights(std::uint32_t in_size, std::uint32_t out_size, Filter filter) {
    AxisWeights out;
    const double scale = double(in_size) / double(out_size);
    const double stretch = std::max(1.0, scale);
    const double support = reach(filter) * stretch;
    out.stride = std::uint32_t(std::ceil(2.0 * support)) + 2;
    out.first.resize(out_size);
    out.count.resize(out_size);
    out.weights.assign(std::size_t(out_size) * out.stride, 0.0);

    std::vector<double> row;
    for (std::uint32_t i = 0; i < out_size; ++i) {
        const double centre = (double(i) + 0.5) * scale;
        // Shrinking 100 to 50 with Linear, output 10 has centre 21 and support 2, so inputs 19 to
        // 22 are sampled: 0.25, 0.75, 0.75, 0.25, halved by their sum of 2.
        const auto lo = std::int64_t(std::max(0.0, std::ceil(centre - support - 0.5)));
        const auto hi = std::min<std::int64_t>(std::int64_t(in_size) - 1,
                                               std::int64_t(std::floor(centre + support - 0.5)));
        row.clear();
        double sum = 0.0;
        std::int64_t first = lo;
        for (std::int64_t j = lo; j <= hi; ++j) {
            const double w = kernel(filter, (double(j) + 0.5 - centre) / stretch);
            // Only zeros at the ends are dropped; one between other weights stays, since a row
            // stands for consecutive inputs.
            if (row.empty() && w == 0.0) {
                first = j + 1;
                continue;
            }
            row.push_back(w);
            sum += w;
        }
        while (!row.empty() && row.back() == 0.0) row.pop_back();
        if (row.empty() || sum == 0.0) {
            // Cannot happen for a centre inside the picture; keep the nearest pixel.
            first = std::clamp<std::int64_t>(std::int64_t(centre), 0, std::int64_t(in_size) - 1);
            row.assign(1, 1.0);
            sum = 1.0;
        }
        out.first[i] = std::uint32_t(first);
        out.count[i] = std::uint32_t(std::min<std::size_t>(row.size(), out.stride));
        for (std::uint32_t k = 0; k < out.count[i]; ++k)
            out.weights[std::size_t(i) * out.stride + k] = row[k] / sum;
    }
    return out;
}

}  // namespace kivo::resize
