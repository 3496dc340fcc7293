#pragma once
// The look of a guide and of its web page.

#include <cstdint>
#include <string>

#include "core/color.hpp"

namespace kivo::json {
class Writer;
class Reader;
}  // namespace kivo::json

namespace kivo::guide {

enum class MarkerKind : std::uint8_t { Ring, Dot, Pointer, Hand, Spotlight, Number };
enum class MarkerSize : std::uint8_t { Small, Medium, Large };
enum class PageTheme : std::uint8_t { Auto, Light, Dark };
enum class GuideQuality : std::uint8_t { Small, Balanced, Sharp, Lossless };

struct Style {
    MarkerKind marker = MarkerKind::Ring;
    Rgb8 color{255, 94, 98};
    MarkerSize size = MarkerSize::Medium;
    float seconds = 4.0f;  // each step on the page
    bool autoplay = true;
    bool loop = false;
    PageTheme theme = PageTheme::Auto;
    bool branding = true;
    GuideQuality quality = GuideQuality::Balanced;

    bool operator==(const Style&) const = default;

    // A "seconds" that is not finite has no JSON form; the default is written
    // in its place so that the text always reads back.
    void serialize_compact(std::string& out) const;
    void serialize_pretty(json::Writer& w) const;
    static bool deserialize(json::Reader& r, Style& out);
};

}  // namespace kivo::guide
