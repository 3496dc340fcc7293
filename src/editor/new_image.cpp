/*
 * Turns clicks, typed text and a clipboard size into the sides of a new picture. Sides that are
 * followed, pasted or taken on leaving a field pass through clamp_side, while typed_side refuses a
 * number outside the range, so a half-typed one changes nothing. A kept ratio is stored as a pair
 * of whole sides and scaled by follow.
 */
#include "editor/new_image.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kivo::editor {

namespace {

std::uint32_t clamp_side(std::uint64_t v) {
    return std::uint32_t(std::clamp<std::uint64_t>(v, kMinNewSide, kMaxNewSide));
}

// round(a x num / den), halves away from zero, then clamped; an undefined or
// negative quotient counts as 0, one beyond a u32 as the largest.
std::uint32_t follow(std::uint32_t a, std::uint32_t num, std::uint32_t den) {
    const double q = double(a) * double(num) / double(den);
    // Written as a negation so that NaN, from 0 x num / 0, lands here too.
    if (!(q > 0)) return kMinNewSide;
    const double r = std::round(q);
    // Tested before the cast, since converting a double too large for the integer type is
    // undefined.
    if (r >= double(std::numeric_limits<std::uint32_t>::max())) return kMaxNewSide;
    return clamp_side(std::uint64_t(r));
}

std::optional<std::uint32_t> read_u32(std::string_view text) {
    // from_chars accepts no leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint32_t v = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || err != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

void choose_preset(NewImageSettings& s, const SizePreset& preset) {
    s.width = preset.width;
    s.height = preset.height;
    if (s.ratio) s.ratio = std::pair(preset.width, preset.height);
}

void toggle_ratio(NewImageSettings& s) {
    s.ratio = s.ratio ? std::nullopt : std::optional(std::pair(s.width, s.height));
}

void keep_ratio(NewImageSettings& s, bool width_changed, bool height_changed) {
    if (!s.ratio) return;
    const auto [rw, rh] = *s.ratio;
    // With 1280:800 kept, a width of 1000 gives 1000 x 800 / 1280 = 625.
    if (width_changed) s.height = follow(s.width, rh, rw);
    else if (height_changed) s.width = follow(s.height, rw, rh);
}

void size_from_clipboard(NewImageSettings& s, std::uint32_t w, std::uint32_t h) {
    s.width = clamp_side(w);
    s.height = clamp_side(h);
    if (s.ratio) s.ratio = std::pair(s.width, s.height);
}

std::string digits_only(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

std::optional<std::uint32_t> typed_side(std::string_view text) {
    const auto v = read_u32(digits_only(text));
    if (!v || *v < kMinNewSide || *v > kMaxNewSide) return std::nullopt;
    return v;
}

std::uint32_t left_side(std::string_view text, std::uint32_t current) {
    // Text such as "12a" isn't a whole number, so `current` stays.
    return clamp_side(read_u32(text).value_or(current));
}

}  // namespace kivo::editor
