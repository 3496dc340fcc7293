/*
 * Computes the gradient strip, has the logo rendered at 128, loads both as textures with linear
 * filtering and files the handles in the store, where paint_gradient_rect and paint_logo find them
 * by the same names.
 */
#include "theme/startup_textures.hpp"

#include <algorithm>
#include <cmath>

#include "icon/icon.hpp"
#include "shell/gui.hpp"

namespace kivo::theme {

namespace {

std::uint8_t rounded(double value) { return std::uint8_t(std::clamp(std::round(value), 0.0, 255.0)); }

}  // namespace

RgbaImage gradient_picture() {
    RgbaImage picture = RgbaImage::filled(256, 1);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        std::uint8_t* p = picture.at(i, 0);
        // At i = 51, t is 0.2 and the pixel is (229, 94, 149).
        p[0] = rounded(255 - 131 * t);
        p[1] = rounded(94 - 2 * t);
        p[2] = rounded(122 + 133 * t);
        p[3] = 255;
    }
    return picture;
}

void create_startup_textures(shell::Gui& gui) {
    const shell::TextureOptions linear{.linear = true};
    for (auto [name, picture] : {std::pair{kGradientTexture, gradient_picture()},
                                 std::pair{kLogoTexture, icon::render_icon(128)}}) {
        auto handle = gui.textures().load(std::string(name), picture, linear);
        gui.store().insert(shell::Id(name), handle);
    }
}

}  // namespace kivo::theme
