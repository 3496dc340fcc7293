#pragma once
// The program icon as the nine PNG frames of its ICO file.

#include <array>
#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/ico_writer.hpp"

namespace kivo::icon {

inline constexpr std::array<std::uint32_t, 9> kIcoSizes{16, 20, 24, 32, 40, 48, 64, 128, 256};

// The icon rendered and PNG-encoded at each of kIcoSizes, in that order; the
// first encoding error stops the list.
Result<std::vector<IcoImage>> ico_frames();

}  // namespace kivo::icon
