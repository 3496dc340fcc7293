#include "editor/render/render_picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.hpp"
#include "editor/render/draw_annotation.hpp"
#include "editor/render/gaussian.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {

namespace {

// A border from a damaged project could ask for a canvas no machine holds;
// past this many pixel bytes the border is left out.
constexpr std::uint64_t kMaxFinishedBytes = kMaxDecodedBytes * 4;

void blend_pixel(std::uint8_t* u, const std::uint8_t* t) {
    if (t[3] == 0) return;
    if (t[3] == 255) {
        std::copy_n(t, 4, u);
        return;
    }
    const float ta = float(t[3]) / 255.0f, ua = float(u[3]) / 255.0f;
    // t.a + u.a - t.a u.a, written so that an opaque bottom stays exactly
    // opaque: the other order rounds to 0.99999994 in f32 and stores 254.
    const float a = ua + ta * (1.0f - ua);
    if (a == 0.0f) return;
    for (int c = 0; c < 3; ++c) {
        const float v = (float(t[c]) / 255.0f * ta + float(u[c]) / 255.0f * ua * (1.0f - ta)) / a;
        u[c] = std::uint8_t(std::clamp(255.0f * v, 0.0f, 255.0f));
    }
    u[3] = std::uint8_t(std::clamp(255.0f * a, 0.0f, 255.0f));
}

}  // namespace

void blend_over(RgbaImage& bottom, const RgbaImage& top, std::uint32_t x, std::uint32_t y) {
    if (x >= bottom.width || y >= bottom.height) return;
    const std::uint32_t w = std::min(top.width, bottom.width - x), h = std::min(top.height, bottom.height - y);
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* t = top.at(0, r);
        std::uint8_t* u = bottom.at(x, y + r);
        for (std::uint32_t c = 0; c < w; ++c, t += 4, u += 4) blend_pixel(u, t);
    }
}

std::uint32_t border_pixels(float border_width) {
    const float r = std::round(border_width);
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

RgbaImage add_border(const RgbaImage& image, std::uint32_t b, model::Rgba color) {
    RgbaImage out;
    out.width = std::uint32_t(image.width + 2ull * b);
    out.height = std::uint32_t(image.height + 2ull * b);
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) std::copy_n(color.data(), 4, &out.pixels[i]);
    blend_over(out, image, b, b);
    return out;
}

std::uint32_t shadow_margin(std::uint32_t width, std::uint32_t height) {
    return std::clamp<std::uint32_t>(std::max(width, height) / 40, 12, 48);
}

std::uint32_t shadow_drop(std::uint32_t margin) { return margin * 86 / 256; }

RgbaImage add_shadow(const RgbaImage& image) {
    const std::uint32_t m = shadow_margin(image.width, image.height), d = shadow_drop(m);
    const std::uint32_t w = image.width + 2 * m, h = image.height + 2 * m;
    // The picture's shape, moved d pixels down, as a one-byte mask.
    std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
    for (std::uint32_t y = 0; y < image.height && y + m + d < h; ++y) {
        const std::uint8_t* p = image.at(0, y);
        std::uint8_t* row = &mask[std::size_t(y + m + d) * w + m];
        for (std::uint32_t x = 0; x < image.width; ++x) row[x] = p[x * 4 + 3];
    }
    gaussian_blur_mask(mask, w, h, float(m) / 3.0f);
    RgbaImage out;
    out.width = w;
    out.height = h;
    out.pixels.assign(std::size_t(w) * h * 4, 0);
    for (std::size_t i = 0; i < mask.size(); ++i)
        out.pixels[i * 4 + 3] = std::uint8_t(std::clamp(float(mask[i]) * 0.45f, 0.0f, 255.0f));
    blend_over(out, image, m, m);
    return out;
}

RgbaImage render_picture(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                         const model::Effects& effects) {
    const RgbaImage effected = apply_pixel_effects(picture, annotations);
    Pixmap pixmap = Pixmap::from_straight(effected);
    for (const model::Annotation& a : annotations) draw_annotation(pixmap, a);
    RgbaImage current = pixmap.to_straight();

    if (const std::uint32_t b = border_pixels(effects.border_width); b > 0) {
        const std::uint64_t w = current.width + 2ull * b, h = current.height + 2ull * b;
        if (w <= std::numeric_limits<std::uint32_t>::max() - 96 && h <= std::numeric_limits<std::uint32_t>::max() - 96 &&
            w * h * 4 <= kMaxFinishedBytes) {
            current = add_border(current, b, effects.border_color);
        } else {
            log::target("kivo::editor")->warn("border of {} pixels left out: the picture would be too large", b);
        }
    }
    if (effects.shadow) current = add_shadow(current);
    return current;
}

}  // namespace kivo::editor::render
