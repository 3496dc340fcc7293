#pragma once
// The two textures every window paints with: the brand gradient strip and the
// logo, kept in the per-id store under their names.

#include <string_view>

#include "core/image.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::theme {

inline constexpr std::string_view kGradientTexture = "kivo-gradient";
inline constexpr std::string_view kLogoTexture = "kivo-logo";

// 256 x 1, (255, 94, 122) on the left to (124, 92, 255) on the right, opaque.
RgbaImage gradient_picture();

// Loads both textures and keeps their handles in the store under their names.
void create_startup_textures(shell::Gui& gui);

}  // namespace kivo::theme
