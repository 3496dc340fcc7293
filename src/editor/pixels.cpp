/*
 * Copies a clamped rectangle row by row into a new image.
 */
#include "editor/pixels.hpp"

#include <algorithm>
#include <cstring>

#include "editor/editor.hpp"
#include "editor/render/kept_render.hpp"

namespace kivo::editor {

RgbaImage crop_picture(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    x = std::min(x, picture.width);
    y = std::min(y, picture.height);
    // x is clamped first, so this unsigned subtraction cannot wrap: width 100, x 90 and w 30 leave
    // w 10.
    w = std::min(w, picture.width - x);
    h = std::min(h, picture.height - y);
    RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    // With w at zero no row is touched, as x may then equal the picture's width.
    for (std::uint32_t row = 0; row < h && w; ++row) std::memcpy(out.at(0, row), picture.at(x, y + row), std::size_t(w) * 4);
    return out;
}

RgbaImage crop_rendered(const RgbaImage& picture, std::span<const model::Annotation> marks, std::uint32_t x,
                        std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    const render::KeptRender rendered(picture, marks, plain_effects());
    return crop_picture(rendered.image(), x, y, w, h);
}

}  // namespace kivo::editor
