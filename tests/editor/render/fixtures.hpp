#pragma once
// Small pictures and marks for the render tests and benchmarks.

#include <array>
#include <cstdint>
#include <functional>

#include "core/image.hpp"
#include "editor/model/annotation.hpp"

namespace kivo::editor::render::testing {

using Rgba = Rgba8;

inline RgbaImage solid(std::uint32_t w, std::uint32_t h, Rgba c) {
    return RgbaImage::filled(w, h, std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
                                       std::uint32_t(c[3]) << 24);
}

inline RgbaImage generated(std::uint32_t w, std::uint32_t h, const std::function<Rgba(std::uint32_t, std::uint32_t)>& f) {
    RgbaImage img = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgba c = f(x, y);
            for (int k = 0; k < 4; ++k) img.at(x, y)[k] = c[k];
        }
    return img;
}

inline Rgba px(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A picture with a different colour at every pixel.
inline RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
    return generated(w, h, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(x * 7 + y), std::uint8_t(y * 9 + 3), std::uint8_t((x * y) % 251), 255};
    });
}

// A mark of the given kind with the common fields set.
inline model::Annotation mark(model::Kind::Variant v, model::Rgba color = {255, 0, 0, 255}, float width = 4,
                              bool filled = false, float rotation = 0) {
    model::Annotation a;
    a.kind.v = std::move(v);
    a.color = color;
    a.width = width;
    a.filled = filled;
    a.rotation = rotation;
    return a;
}

}  // namespace kivo::editor::render::testing
