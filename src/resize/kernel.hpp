#pragma once
// Convolution weights of one axis, shared by the fixed-point plans and the
// floating-point plain resize.

#include <cstdint>
#include <vector>

#include "resize/resize.hpp"

namespace kivo::resize {

// For output pixel i, the inputs first[i] .. first[i] + count[i] - 1 with the
// weights at weights[i * stride ...], which add up to 1.
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<double> weights;
    std::uint32_t stride = 0;
};

double kernel(Filter filter, double x);
double reach(Filter filter);
AxisWeights axis_weights(std::uint32_t in_size, std::uint32_t out_size, Filter filter);

}  // namespace kivo::resize
