#pragma once
// The names mkstemp and mkdtemp make: a template's prefix and six letters or
// digits in place of its "XXXXXX".

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kivo {

inline constexpr std::size_t kTemplateRandomLength = 6;

// `prefix` followed by exactly the six characters mkstemp fills in.
inline bool made_from_template(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTemplateRandomLength || !name.starts_with(prefix)) return false;
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

}  // namespace kivo
