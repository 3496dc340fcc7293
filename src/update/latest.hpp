#pragma once
// The update manifest: the newest release's version and title, and per
// platform the installer's address, size and SHA-256. Only ever read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace kivo::update {

struct Download {
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;  // hexadecimal, as published; empty when left out
    bool operator==(const Download&) const = default;
};

struct Downloads {
    std::optional<Download> macos;  // kept, never acted on
    std::optional<Download> windows;
    std::optional<Download> linux;  // the program file itself; named in an object only
    bool operator==(const Downloads&) const = default;
};

struct Latest {
    std::string version;
    std::string title;
    Downloads downloads;
    bool operator==(const Latest&) const = default;

    // The whole manifest text; the error ends with " at line {} column {}".
    static Result<Latest> from_json(std::string_view text);
    Latest clone() const { return *this; }
};

}  // namespace kivo::update
