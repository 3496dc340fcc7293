#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/"), padded with
// "=" to a multiple of four, on one line. Decoding is strict: the padding is
// required and the unused low bits of the last symbol must be zero.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace kivo::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace kivo::base64
