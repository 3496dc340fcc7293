#pragma once
// What a headless frame painted, as a person would see it: its draw data
// through the software rasteriser, with the toolkit's font atlas and the
// theme's gradient loaded as the textures it samples.

#include <imgui.h>

#include <array>
#include <cstdint>

#include "core/image.hpp"
#include "shell/gui.hpp"
#include "theme/draw_raster.hpp"
#include "theme/startup_textures.hpp"

namespace kivo::test {

// The dark grey behind the app's windows.
inline constexpr std::array<std::uint8_t, 3> kWindowBackground{21, 24, 30};

// A rasteriser that knows the fonts and the gradient of `gui` (which must
// have created the startup textures); add any other texture before drawing.
inline DrawRaster themed_raster(shell::Gui& gui, std::uint32_t width, std::uint32_t height,
                                std::array<std::uint8_t, 3> background = kWindowBackground) {
    DrawRaster raster(width, height, background);
    raster.add_font_atlas(gui.fonts().atlas());
    raster.add_texture(gui.store().get<shell::TextureHandle>(shell::Id(theme::kGradientTexture))->id(),
                       theme::gradient_picture());
    return raster;
}

inline RgbaImage gui_picture(shell::Gui& gui, const ImDrawData* data, std::uint32_t width, std::uint32_t height) {
    DrawRaster raster = themed_raster(gui, width, height);
    raster.draw(data);
    return raster.canvas();
}

}  // namespace kivo::test
