#pragma once
// Physical pixels and logical points. Every conversion divides in 32-bit
// floats, rounds half away from zero and saturates.

#include <cstdint>

namespace kivo::capture {

// NaN gives 0; values past the range give its end.
std::int32_t round_to_i32(float value);
// NaN and negative values give 0; values past the range give its end.
std::uint32_t round_to_u32(float value);
// Truncates toward zero instead of rounding; same saturation.
std::uint32_t truncate_to_u32(float value);
std::uint32_t floor_to_u32(float value);

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// A position in points that keeps its fraction.
struct PointF {
    float x = 0;
    float y = 0;
    bool operator==(const PointF&) const = default;
};

// One side of a selection, from `start` to `end` points of a monitor
// `extent` points long, in whole points: the start raised to 0 and
// truncated, the length truncated. A side that reaches the monitor's far
// edge keeps reaching it, which the two truncations alone would lose when the
// start has a fraction (a region dragged on a scaled monitor).
struct WholeSpan {
    std::uint32_t start = 0, length = 0;
    bool operator==(const WholeSpan&) const = default;
};
WholeSpan whole_span(float start, float end, std::uint32_t extent);

}  // namespace kivo::capture
