/*
 * Turns version text into three numbers and compares those, so "0.10.0" ranks above "0.9.0", which
 * a comparison of the texts would get wrong. parse_version() trims, splits at the dots and gives
 * each piece to parse_part(). One refused piece refuses the whole text, and is_newer() then
 * answers false.
 */
#include "update/version_number.hpp"

#include <array>

#include "core/utf8.hpp"

namespace kivo::update {

namespace {

bool is_white_space(std::uint32_t cp) {
    static constexpr std::array<std::uint32_t, 8> kOthers{
        0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
    };
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20) return true;
    if (cp >= 0x2000 && cp <= 0x200A) return true;
    for (std::uint32_t o : kOthers)
        if (o == cp) return true;
    return false;
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        const CodePoint cp = decode_utf8_front(s.substr(start));
        if (!is_white_space(cp.value)) break;
        start += cp.length;
    }
    std::size_t end = start;
    std::size_t last_kept = start;
    while (end < s.size()) {
        const CodePoint cp = decode_utf8_front(s.substr(end));
        end += cp.length;
        // Moves only past characters that are kept, so white space inside the text stays and
        // parse_part() refuses it later.
        if (!is_white_space(cp.value)) last_kept = end;
    }
    return s.substr(start, last_kept - start);
}

std::optional<std::uint32_t> parse_part(std::string_view part) {
    if (!part.empty() && part[0] == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value stays below 43 billion and can't wrap,
        // however many digits follow.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    text = trim(text);
    std::array<std::uint32_t, 3> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (count == 3) return std::nullopt;
        auto n = parse_part(part);
        if (!n) return std::nullopt;
        numbers[count++] = *n;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 3) return std::nullopt;
    return Version{numbers[0], numbers[1], numbers[2]};
}

bool is_newer(std::string_view offered, std::string_view running) {
    auto a = parse_version(offered);
    auto b = parse_version(running);
    return a && b && *a > *b;
}

}  // namespace kivo::update
