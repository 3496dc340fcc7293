#pragma once
// Large textures let go are kept a while for the next one of the same shape:
// making one afresh costs the graphics driver a new block of memory to clear,
// which on a software renderer under load is a few hundred milliseconds for
// a 4K picture, while filling a kept one costs only the copy. Internal.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kivo::shell {

struct TextureShape {
    std::uint32_t width = 0, height = 0;
    bool bgrx = false;  // the X server's order (an opaque texture)
    bool linear = true, mipmaps = false;

    bool operator==(const TextureShape&) const = default;
    std::uint64_t bytes() const { return std::uint64_t(width) * height * 4; }
};

class TexturePool {
public:
    using Clock = std::chrono::steady_clock;
    // Smaller textures are cheap to make and are not kept.
    static constexpr std::uint64_t kMinBytes = 1u << 20;
    static constexpr std::size_t kMost = 2;
    static constexpr Clock::duration kKeepFor = std::chrono::seconds(20);

    // Takes a texture let go at `now`; hands back the ones to free now (it
    // when it is small, or the oldest kept when there are too many).
    std::vector<std::uintptr_t> keep(std::uintptr_t texture, const TextureShape& shape, Clock::time_point now);
    // A kept texture of `shape`, no longer kept; none when there is none.
    std::optional<std::uintptr_t> take(const TextureShape& shape);
    // The textures kept longer than kKeepFor at `now`, no longer kept.
    std::vector<std::uintptr_t> expired(Clock::time_point now);
    // Every kept texture, no longer kept.
    std::vector<std::uintptr_t> take_all();
    std::size_t size() const { return kept_.size(); }

private:
    struct Kept {
        std::uintptr_t texture;
        TextureShape shape;
        Clock::time_point since;
    };
    std::vector<Kept> kept_;  // oldest first
};

}  // namespace kivo::shell
