#pragma once
// Keys of the per-id store and of viewports: a 64-bit hash of a name,
// optionally combined with more values (Id("thumb").with(index)).

#include <cstdint>
#include <functional>
#include <string_view>

namespace kivo::shell {

class Id {
public:
    constexpr Id() = default;
    // FNV-1a: stable across runs, so the same name always gives the same id.
    constexpr explicit Id(std::string_view name) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
        value_ = h;
    }
    static constexpr Id from_raw(std::uint64_t value) {
        Id id;
        id.value_ = value;
        return id;
    }

    constexpr Id with(std::uint64_t part) const {
        std::uint64_t h = value_ ^ (part + 0x9e3779b97f4a7c15ull + (value_ << 6) + (value_ >> 2));
        return from_raw(h * 0x100000001b3ull);
    }
    Id with(std::string_view part) const { return with(Id(part).value()); }

    constexpr std::uint64_t value() const { return value_; }
    constexpr bool operator==(const Id&) const = default;

private:
    std::uint64_t value_ = 0;
};

}  // namespace kivo::shell

template <>
struct std::hash<kivo::shell::Id> {
    std::size_t operator()(kivo::shell::Id id) const noexcept { return std::size_t(id.value()); }
};
