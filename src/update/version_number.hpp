#pragma once
// Version numbers as "major.minor.patch" and the rule for a newer release.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kivo::update {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

// Three dot-separated whole numbers (each an optional "+" and digits, up to
// 4294967295), after trimming white space at both ends; anything else is none.
std::optional<Version> parse_version(std::string_view text);

// True when both parse and `offered` is strictly greater than `running`.
bool is_newer(std::string_view offered, std::string_view running);

}  // namespace kivo::update
