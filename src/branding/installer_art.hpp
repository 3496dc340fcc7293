#pragma once
// The pictures of the installer: the disk-image window background at two
// scales, the welcome side picture and the header picture.

#include <cstdint>

#include "core/image.hpp"

namespace kivo::branding {

// 660 x 400 times `scale`, opaque.
RgbaImage render_dmg_background(std::uint32_t scale);

// 164 x 314, opaque: the brand gradient with the icon's mark and two captions.
RgbaImage render_installer_welcome();

// 150 x 57, white with the icon at its right.
RgbaImage render_installer_header();

// Renders the icon at `size` and lays it onto `picture` (source-over, straight
// alpha) with its top-left at (x, y) rounded; what falls outside is cut off.
void draw_icon_at(RgbaImage& picture, std::uint32_t size, double x, double y);

}  // namespace kivo::branding
