/*
 * Turns RGBA pictures into palette frames for a GIF. A frame's opaque pixels are gathered first
 * and decide its palette: the file's global table if it fits, else their exact colours, else the
 * last learnt palette if it still fits, else a newly learnt one. Pixels are then mapped through a
 * cache, and a palette other than the global one loses its unused entries. The memory handed from
 * frame to frame holds the global table, made by the first frame with an opaque pixel, and the
 * latest learnt palette, each with the distance later frames are judged against.
 */
#include "recorder/gif_quantize.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "recorder/neuquant.hpp"

namespace kivo::recorder {
namespace {

constexpr std::size_t kPixelBytes = 4;
// Every seventh pixel is enough to tell how well a palette fits.
constexpr std::size_t kFitStride = 7 * kPixelBytes;

std::uint32_t pixel_value(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);  // red in the low byte on this little-endian machine
    return v;
}

// The product's top bits choose the slot, since they depend on all bytes of the colour. `bits`
// must be 1 to 32: a shift by 32 is undefined.
std::size_t hash_slot(std::uint32_t value, int bits) { return std::uint32_t(value * 0x9E3779B1u) >> (32 - bits); }

// A direct-mapped cache from pixel value to palette index: frames repeat
// their colours, so most pixels are looked up once.
class IndexCache {
public:
    explicit IndexCache(std::size_t opaque)
        : bits_(std::countr_zero(gif_cache_slots(opaque))), keys_(std::size_t(1) << bits_), indices_(keys_.size()),
          used_(keys_.size(), false) {}

    template <typename Lookup>
    std::uint8_t index(std::uint32_t value, Lookup lookup) {
        const std::size_t slot = hash_slot(value, bits_);
        // Colours that share a slot evict each other, which costs another lookup but gives no
        // wrong index, as the full key is compared.
        if (!used_[slot] || keys_[slot] != value) {
            keys_[slot] = value;
            indices_[slot] = lookup();
            used_[slot] = true;
        }
        return indices_[slot];
    }

private:
    // Declared first because the tables below are sized from it.
    int bits_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> indices_;
    std::vector<bool> used_;
};

// The distinct colours of a picture that has no more than a palette holds:
// they become the palette as they are, which is both exact and smaller than
// a learnt one. Stops counting as soon as there are too many.
class ExactColours {
public:
    static constexpr int kBits = 10;  // four times the largest palette: short probes

    // True when the pixels hold at most `limit` colours.
    bool collect(std::span<const std::uint8_t> opaque, int limit) {
        for (std::size_t i = 0; i < opaque.size(); i += kPixelBytes) {
            const std::uint32_t value = pixel_value(&opaque[i]);
            std::size_t slot = find(value);
            if (used_[slot]) continue;
            // Tested before adding, so with a limit of 63 the 64th distinct colour ends the count.
            // A limit of at most 256 keeps the index within a byte.
            if (int(colours_.size()) == limit) return false;
            used_[slot] = true;
            keys_[slot] = value;
            indices_[slot] = std::uint8_t(colours_.size());
            colours_.push_back(value);
        }
        return true;
    }

    // Only for collected colours: any other ends at an empty slot and reads as index 0.
    std::uint8_t index_of(std::uint32_t value) const { return indices_[find(value)]; }

    std::vector<Rgb8> palette() const {
        std::vector<Rgb8> out;
        // Alpha is dropped here though it is part of the key, so colours that differ only in alpha
        // become equal entries.
        for (std::uint32_t v : colours_) out.push_back({std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
        return out;
    }

private:
    // Linear probing, which ends because at most 256 of the 1024 slots are ever filled.
    std::size_t find(std::uint32_t value) const {
        std::size_t slot = hash_slot(value, kBits);
        while (used_[slot] && keys_[slot] != value) slot = (slot + 1) & (keys_.size() - 1);
        return slot;
    }

    std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(std::size_t(1) << kBits);
    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(keys_.size());
    std::vector<bool> used_ = std::vector<bool>(keys_.size(), false);
    std::vector<std::uint32_t> colours_;
};

// Drops the palette entries no pixel uses, so that the table and the codes
// the compressor starts with are no larger than the frame needs.
void drop_unused(GifFrame& frame, std::size_t colours) {
    // -1 marks an unused entry and 0 a used one, until the loop below puts the new number in.
    std::vector<int> renumbered(colours, -1);
    for (std::uint8_t i : frame.indices)
        if (i < colours) renumbered[i] = 0;
    std::vector<Rgb8> kept;
    for (std::size_t i = 0; i < colours; ++i)
        if (renumbered[i] == 0) {
            renumbered[i] = int(kept.size());
            kept.push_back(frame.palette[i]);
        }
    if (kept.size() == colours) return;
    // An index past the colours stands for transparency and moves to just behind the kept ones. Of
    // 4 colours with 0 and 3 in use, 3 becomes 1 and the transparent 4 becomes 2.
    for (std::uint8_t& i : frame.indices) i = i < colours ? std::uint8_t(renumbered[i]) : std::uint8_t(kept.size());
    frame.palette = std::move(kept);
}

}  // namespace

// The mean of |red| + |green| + |blue| over the sampled pixels; 0 when there are none.
double palette_distance(const NeuQuant& quantizer, std::span<const std::uint8_t> opaque) {
    const std::vector<Rgb8> palette = quantizer.palette();
    std::uint64_t total = 0, count = 0;
    for (std::size_t i = 0; i + kPixelBytes <= opaque.size(); i += kFitStride, ++count) {
        const std::uint8_t* p = &opaque[i];
        const Rgb8& c = palette[quantizer.index_of(p[0], p[1], p[2], p[3])];
        total += std::uint64_t(std::abs(c[0] - p[0]) + std::abs(c[1] - p[1]) + std::abs(c[2] - p[2]));
    }
    return count ? double(total) / double(count) : 0;
}

bool GifPaletteMemory::fits(std::span<const std::uint8_t> opaque, int colours) const {
    // A palette of 128 learnt from an opaque frame is refused when transparency leaves room for
    // only 127.
    if (!learnt || int(learnt->palette().size()) > colours) return false;
    // Measured against the fit to its own frame, so a picture that is hard to match does not force
    // a new palette each time.
    return palette_distance(*learnt, opaque) <= own_distance * kLooserFit + kFitSlack;
}

void GifPaletteMemory::keep(NeuQuant quantizer, std::span<const std::uint8_t> opaque) {
    // Measured before the move below empties `quantizer`; `opaque` has to be the pixels it was
    // learnt from.
    own_distance = palette_distance(quantizer, opaque);
    learnt.emplace(std::move(quantizer));
}

std::size_t gif_cache_slots(std::size_t opaque) {
    // Rounds up to a power of two between 256 and 65536: 1000 pixels give bit_width(999) = 10, so
    // 1024 slots. Below 2 the subtraction is avoided, as 0 - 1 would wrap.
    const int bits = opaque < 2 ? 8 : std::clamp(int(std::bit_width(opaque - 1)), 8, 16);
    return std::size_t(1) << bits;
}

namespace {

// The nearest entry of a palette by |red| + |green| + |blue|, by trying them
// all: only colours the index cache has not met come here.
std::uint8_t nearest_in(const std::vector<Rgb8>& palette, const std::uint8_t* p) {
    int best = std::numeric_limits<int>::max(), best_index = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int d = std::abs(palette[i][0] - p[0]) + std::abs(palette[i][1] - p[1]) + std::abs(palette[i][2] - p[2]);
        // On a tie the earlier entry wins.
        if (d < best) best = d, best_index = int(i);
    }
    return std::uint8_t(best_index);
}

template <typename Nearest>
void map_pixels(GifFrame& frame, std::span<const std::uint8_t> rgba, std::size_t opaque, std::uint8_t transparent,
                Nearest nearest) {
    const std::size_t pixels = rgba.size() / kPixelBytes;
    // Made anew for each frame, since its indices hold for one palette only.
    IndexCache cache(opaque);
    frame.indices.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &rgba[i * kPixelBytes];
        frame.indices[i] = p[3] == 0 ? transparent : cache.index(pixel_value(p), [&] { return nearest(p); });
    }
}

}  // namespace

double GifPaletteMemory::global_distance(std::span<const std::uint8_t> opaque) const {
    // Leaves out the last entry, which is kept for transparency. The table must not be empty here.
    const std::vector<Rgb8> colours(global.begin(), global.end() - 1);
    std::uint64_t total = 0, count = 0;
    for (std::size_t i = 0; i + kPixelBytes <= opaque.size(); i += kFitStride, ++count) {
        const Rgb8& c = colours[nearest_in(colours, &opaque[i])];
        total += std::uint64_t(std::abs(c[0] - opaque[i]) + std::abs(c[1] - opaque[i + 1]) + std::abs(c[2] - opaque[i + 2]));
    }
    return count ? double(total) / double(count) : 0;
}

bool GifPaletteMemory::global_fits(std::span<const std::uint8_t> opaque) const {
    if (global.empty()) return false;
    const double allowed = opaque.size() / kPixelBytes <= kSmallFramePixels
                               ? kSmallFrameFit
                               : global_own_distance * kLooserFit + kFitSlack;
    return global_distance(opaque) <= allowed;
}

GifFrame quantize_gif_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                            int palette_size, std::optional<GifOffset> offset, GifPaletteMemory* memory) {
    GifFrame frame;
    const GifOffset at = offset.value_or(GifOffset{});
    frame.left = at.left;
    frame.top = at.top;
    frame.width = width;
    frame.height = height;
    // Disposal 1 leaves the frame on the canvas, so later frames can paint just their changes.
    frame.disposal = 1;
    const std::size_t pixels = rgba.size() / kPixelBytes;
    std::vector<std::uint8_t> opaque;
    opaque.reserve(pixels * kPixelBytes);
    for (std::size_t i = 0; i < pixels; ++i)
        if (rgba[i * kPixelBytes + 3] != 0) opaque.insert(opaque.end(), &rgba[i * kPixelBytes], &rgba[i * kPixelBytes] + 4);
    // Returns before the memory is touched, so a wholly transparent frame never becomes the global
    // table.
    if (opaque.empty()) {
        frame.palette = {{0, 0, 0}};
        frame.indices.assign(pixels, 0);
        frame.transparent = 0;
        return frame;
    }
    const bool has_transparent = opaque.size() < pixels * kPixelBytes;
    const std::size_t opaque_pixels = opaque.size() / kPixelBytes;
    if (memory && memory->global_fits(opaque)) {
        // Taken whole, without dropping unused entries: the indices refer to the file's own table.
        frame.palette = memory->global;
        frame.local_palette = false;
        const std::vector<Rgb8> colours(frame.palette.begin(), frame.palette.end() - 1);
        const auto slot = std::uint8_t(colours.size());
        map_pixels(frame, rgba, opaque_pixels, slot, [&](const std::uint8_t* p) { return nearest_in(colours, p); });
        if (has_transparent) frame.transparent = slot;
        return frame;
    }
    // The first frame's palette becomes the file's global table, which keeps
    // its last entry free for the transparency of later frames.
    const bool makes_global = memory && memory->global.empty();
    // With a palette size of 256, the first frame and those with transparent pixels get 255
    // colours, other frames 256.
    const int colours = std::clamp(palette_size - (has_transparent || makes_global ? 1 : 0), 2, 256);
    ExactColours exact;
    const NeuQuant* learnt = nullptr;
    std::optional<NeuQuant> fresh;
    if (exact.collect(opaque, colours)) {
        frame.palette = exact.palette();
    } else if (memory && memory->fits(opaque, colours)) {
        learnt = &*memory->learnt;
        frame.palette = learnt->palette();
    } else {
        // The size is in bytes: 640 × 360 pixels are 921600, giving 23, while 100 × 100 pixels
        // give 1, raised to 10.
        const int sample_factor = std::clamp(int(opaque.size() / 40000), 10, 30);
        fresh.emplace(opaque, sample_factor, colours);
        learnt = &*fresh;
        frame.palette = learnt->palette();
    }
    // 256 entries would wrap the transparent index to 0, but transparent pixels have already held
    // `colours` to 255.
    map_pixels(frame, rgba, opaque_pixels, std::uint8_t(frame.palette.size() & 0xFF), [&](const std::uint8_t* p) {
        return learnt ? learnt->index_of(p[0], p[1], p[2], p[3]) : exact.index_of(pixel_value(p));
    });
    // Only after the mapping, because `learnt` points into `fresh`, which is moved away here.
    if (fresh && memory) memory->keep(std::move(*fresh), opaque);
    drop_unused(frame, frame.palette.size());
    if (has_transparent || makes_global) {
        // Set before the entry is appended, so it names the place drop_unused gave the transparent
        // pixels.
        if (has_transparent) frame.transparent = int(frame.palette.size());
        frame.palette.push_back({0, 0, 0});
    }
    if (makes_global) {
        memory->global = frame.palette;
        // Reads memory->global, so the table is stored first; the result is the yardstick for
        // global_fits.
        memory->global_own_distance = memory->global_distance(opaque);
        frame.local_palette = false;
    }
    return frame;
}

}  // namespace kivo::recorder
