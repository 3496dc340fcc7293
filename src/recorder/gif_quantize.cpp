#include "recorder/gif_quantize.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "recorder/neuquant.hpp"

namespace kivo::recorder {
namespace {

constexpr std::size_t kPixelBytes = 4;

std::uint32_t pixel_value(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);  // red in the low byte on this little-endian machine
    return v;
}

// A direct-mapped cache from pixel value to palette index: frames repeat
// their colours, so most pixels are looked up once.
class IndexCache {
public:
    explicit IndexCache(std::size_t opaque)
        : bits_(std::countr_zero(gif_cache_slots(opaque))), keys_(std::size_t(1) << bits_), indices_(keys_.size()),
          used_(keys_.size(), false) {}

    template <typename Lookup>
    std::uint8_t index(std::uint32_t value, Lookup lookup) {
        const std::size_t slot = std::uint32_t(value * 0x9E3779B1u) >> (32 - bits_);
        if (!used_[slot] || keys_[slot] != value) {
            keys_[slot] = value;
            indices_[slot] = lookup();
            used_[slot] = true;
        }
        return indices_[slot];
    }

private:
    int bits_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> indices_;
    std::vector<bool> used_;
};

}  // namespace

std::size_t gif_cache_slots(std::size_t opaque) {
    const int bits = opaque < 2 ? 8 : std::clamp(int(std::bit_width(opaque - 1)), 8, 16);
    return std::size_t(1) << bits;
}

GifFrame quantize_gif_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                            int palette_size, std::optional<GifOffset> offset) {
    GifFrame frame;
    const GifOffset at = offset.value_or(GifOffset{});
    frame.left = at.left;
    frame.top = at.top;
    frame.width = width;
    frame.height = height;
    frame.disposal = 1;
    const std::size_t pixels = rgba.size() / kPixelBytes;
    std::vector<std::uint8_t> opaque;
    opaque.reserve(pixels * kPixelBytes);
    for (std::size_t i = 0; i < pixels; ++i)
        if (rgba[i * kPixelBytes + 3] != 0) opaque.insert(opaque.end(), &rgba[i * kPixelBytes], &rgba[i * kPixelBytes] + 4);
    if (opaque.empty()) {
        frame.palette = {{0, 0, 0}};
        frame.indices.assign(pixels, 0);
        frame.transparent = 0;
        return frame;
    }
    const bool has_transparent = opaque.size() < pixels * kPixelBytes;
    const int colours = std::clamp(palette_size - (has_transparent ? 1 : 0), 2, 256);
    const int sample_factor = std::clamp(int(opaque.size() / 40000), 10, 30);
    const NeuQuant quantizer(opaque, sample_factor, colours);
    frame.palette = quantizer.palette();
    const auto transparent_index = std::uint8_t(frame.palette.size() & 0xFF);
    IndexCache cache(opaque.size() / kPixelBytes);
    frame.indices.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &rgba[i * kPixelBytes];
        frame.indices[i] = p[3] == 0 ? transparent_index
                                     : cache.index(pixel_value(p), [&] { return quantizer.index_of(p[0], p[1], p[2], p[3]); });
    }
    if (has_transparent) {
        frame.transparent = int(frame.palette.size());
        frame.palette.push_back({0, 0, 0});
    }
    return frame;
}

}  // namespace kivo::recorder
