/*
 * Converts between colour bytes and hue, saturation and value, and between colour bytes and
 * hexadecimal text. Both directions of the HSV conversion pass through linear light: bytes are
 * decoded before hue and saturation are worked out, and channels are encoded again before they are
 * rounded to bytes. Value alone is kept encoded.
 */
#include "editor/hsv.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kivo::editor {

namespace {

float decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float encode(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f; }
std::uint8_t to_byte(float c) { return std::uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }
float fraction(float x) { return x - std::floor(x); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Grey leaves hue at 0, and black leaves saturation at 0 as well, which avoids dividing by zero.
// For (255, 128, 0) the linear green is about 0.216, so hue is 0.216 / 6 = 0.036, with saturation
// and value 1.
Hsv to_hsv(Straight c) {
    const float r = decode(c[0] / 255.0f), g = decode(c[1] / 255.0f), b = decode(c[2] / 255.0f);
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    Hsv out;
    out.v = encode(max);
    out.s = max > 0.0f ? 1.0f - min / max : 0.0f;
    if (max > min) {
        const float d = 6.0f * (max - min);
        float h = 0.0f;
        if (r == max) h = (g - b) / d;
        else if (g == max) h = (b - r) / d + 1.0f / 3.0f;
        else h = (r - g) / d + 2.0f / 3.0f;
        // Between red and blue the hue comes out negative, such as -0.036, and wraps to 0.964.
        out.h = fraction(h + 1.0f);
    }
    return out;
}

Straight from_hsv(Hsv hsv) {
    const float v = decode(hsv.v), s = hsv.s;
    // The second pass matters for a tiny negative hue, whose fraction can round to exactly 1; it
    // becomes 0.
    const float h = fraction(fraction(hsv.h) + 1.0f);
    const float scaled = 6.0f * h;
    // k picks the sixth of the colour circle and f the place within it. Hue 0.036 gives k = 0 and
    // f = 0.216, so t is 0.216 and green returns to 128.
    const int k = int(std::floor(scaled)) % 6;
    const float f = scaled - std::floor(scaled);
    const float p = v * (1.0f - s), q = v * (1.0f - f * s), t = v * (1.0f - (1.0f - f) * s);
    const float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const float* c = rgb[k];
    return {to_byte(encode(c[0])), to_byte(encode(c[1])), to_byte(encode(c[2])), 255};
}

std::string hex_text(Straight c) {
    // Seven characters and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c[0], c[1], c[2]);
    return text;
}

std::optional<HexColor> parse_hex_color(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 3) return std::nullopt;
    int digits[6];
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((digits[i] = hex_digit(text[i])) < 0) return std::nullopt;
    // Times 17 doubles a digit: 8 becomes 136, which is hexadecimal 88.
    if (text.size() == 3)
        return HexColor{{std::uint8_t(digits[0] * 17), std::uint8_t(digits[1] * 17), std::uint8_t(digits[2] * 17), 255},
                        true};
    return HexColor{{std::uint8_t(digits[0] * 16 + digits[1]), std::uint8_t(digits[2] * 16 + digits[3]),
                     std::uint8_t(digits[4] * 16 + digits[5]), 255},
                    false};
}

}  // namespace kivo::editor
