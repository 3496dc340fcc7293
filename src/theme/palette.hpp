#pragma once
// The program's colours. ImGui blends with straight alpha, so "colour C
// at opacity k" is C with alpha round(255 k); on screen that equals the
// premultiplied form (k C, k).

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kivo::theme {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;

    // Opaque, or at opacity k (0..1).
    constexpr ImU32 u32(float k = 1.0f) const {
        const float a = std::clamp(k, 0.0f, 1.0f) * 255.0f + 0.5f;
        return IM_COL32(r, g, b, std::uint8_t(a));
    }
    ImVec4 vec4(float k = 1.0f) const { return ImGui::ColorConvertU32ToFloat4(u32(k)); }
    constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb TEXT{236, 238, 243};
inline constexpr Rgb TEXT_MUTED{139, 147, 167};
inline constexpr Rgb TEXT_FAINT{93, 100, 118};
inline constexpr Rgb BG_DEEP{11, 13, 17};
inline constexpr Rgb BG{21, 24, 30};
inline constexpr Rgb SURFACE{28, 32, 40};
inline constexpr Rgb SURFACE_HOVER{36, 41, 52};
inline constexpr Rgb SURFACE_ACTIVE{44, 50, 64};
inline constexpr Rgb BORDER{40, 45, 56};
inline constexpr Rgb BORDER_STRONG{56, 63, 78};
inline constexpr Rgb ACCENT{124, 92, 255};
inline constexpr Rgb DANGER{255, 84, 104};
inline constexpr Rgb WHITE{255, 255, 255};

// Each channel from `from` towards `to` by t, rounded and clamped.
inline Rgb mix(Rgb from, Rgb to, float t) {
    auto channel = [t](std::uint8_t a, std::uint8_t b) {
        return std::uint8_t(std::clamp(std::lround(a + (float(b) - float(a)) * t), 0l, 255l));
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

// A grey of level round(g), clamped; used as a tint over the gradient.
inline Rgb grey(float g) {
    const auto v = std::uint8_t(std::clamp(std::lround(g), 0l, 255l));
    return {v, v, v};
}

}  // namespace kivo::theme
