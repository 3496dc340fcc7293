#pragma once
// The size check every decoder of outside pictures makes from the declared
// dimensions, before it allocates or decodes anything.

#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace kivo {

// Refuses empty pictures and pictures whose RGBA pixels would exceed `max_bytes`.
Result<void> check_decoded_size(std::uint64_t width, std::uint64_t height, std::uint64_t max_bytes);

}  // namespace kivo
