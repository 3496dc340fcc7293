#pragma once
// Floats in the shortest decimal form that reads back as the same value,
// laid out with ".0" on whole numbers and an exponent only for very large or
// very small magnitudes.

#include <string>

namespace kivo::json {

// Finite values only; callers write null for the others.
std::string format_f32(float value);
std::string format_f64(double value);

}  // namespace kivo::json
