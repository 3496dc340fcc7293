/*
 * Rounds floats and then saturates them into integers, so that the cast never sees a value outside
 * its target type.
 */
#include "capture/points.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::capture {

namespace {

template <typename T>
T saturate(float value) {
    if (std::isnan(value)) return 0;
    constexpr auto low = float(std::numeric_limits<T>::min());
    constexpr auto high = float(std::numeric_limits<T>::max());
    if (value <= low) return std::numeric_limits<T>::min();
    // The largest int32 becomes 2147483648 as a float, one too many, so equality must saturate as
    // well.
    if (value >= high) return std::numeric_limits<T>::max();
    return T(value);
}

}  // namespace

std::int32_t round_to_i32(float value) { return saturate<std::int32_t>(std::round(value)); }
std::uint32_t round_to_u32(float value) { return saturate<std::uint32_t>(std::round(value)); }
std::uint32_t truncate_to_u32(float value) { return saturate<std::uint32_t>(std::trunc(value)); }
std::uint32_t floor_to_u32(float value) { return saturate<std::uint32_t>(std::floor(value)); }

WholeSpan whole_span(float start, float end, std::uint32_t extent) {
    const std::uint32_t first = truncate_to_u32(std::max(start, 0.0f));
    // From 0.5 to 100 on a monitor 100 long gives start 0 and length 100; truncating 99.5 would
    // give 99.
    if (end >= float(extent)) return {first, extent > first ? extent - first : 0};
    return {first, truncate_to_u32(end - start)};
}

}  // namespace kivo::capture
