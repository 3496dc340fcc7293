/*
 * Turns an RGBA picture into a palette and one index per pixel. index_colours gathers the distinct
 * opaque colours with their pixel counts, and build_palette either keeps them unchanged or cuts
 * them into boxes that are each averaged to one entry. ColourLookup then takes each opaque pixel's
 * key to its entry. Boxes are index ranges into one shared colour list that the cutting reorders
 * in place, so the key-to-index pairs have to be sorted again before they can be searched.
 */
#include "core/gif_palette.hpp"

#include <algorithm>
#include <utility>

namespace kivo {
namespace {

struct Colour {
    std::uint32_t key;     // 0xRRGGBB
    std::uint64_t weight;  // pixels of this colour
};

// Channel 0 is red, 1 green, 2 blue; the cast keeps the low byte, so channel 1 of 0x336699 is
// 0x66.
std::uint8_t channel(std::uint32_t key, int c) { return std::uint8_t(key >> (16 - 8 * c)); }

std::uint32_t key_of(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

// The distinct opaque colours, sorted by key, each with its pixel count.
std::vector<Colour> opaque_colours(const RgbaImage& image) {
    std::vector<std::uint32_t> keys;
    keys.reserve(std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        if (image.pixels[i + 3] >= kGifAlphaThreshold) keys.push_back(key_of(&image.pixels[i]));
    // Sorting brings equal keys together, so one pass can count them by looking at the last colour
    // alone.
    std::ranges::sort(keys);
    std::vector<Colour> colours;
    for (std::uint32_t key : keys) {
        if (colours.empty() || colours.back().key != key) colours.push_back({key, 0});
        ++colours.back().weight;
    }
    return colours;
}

// A run of `colours` that becomes one palette entry.
struct Box {
    // Half-open. Keys are distinct, so a range of 0 means the box holds a single colour.
    std::size_t begin, end;
    int widest_channel = 0;
    int range = 0;  // of the widest channel
};

Box measure(const std::vector<Colour>& colours, std::size_t begin, std::size_t end) {
    Box box{begin, end};
    for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (std::size_t i = begin; i < end; ++i) {
            low = std::min<int>(low, channel(colours[i].key, c));
            high = std::max<int>(high, channel(colours[i].key, c));
        }
        // The strict comparison settles ties in favour of red, then green.
        if (high - low > box.range) box.range = high - low, box.widest_channel = c;
    }
    return box;
}

// Splits the box at the weighted median of its widest channel; both halves keep a colour.
std::pair<Box, Box> split(std::vector<Colour>& colours, const Box& box) {
    const int c = box.widest_channel;
    std::uint64_t weights[256] = {}, total = 0;
    int low = 255, high = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        const int value = channel(colours[i].key, c);
        weights[value] += colours[i].weight;
        total += colours[i].weight;
        low = std::min(low, value), high = std::max(high, value);
    }
    int cut = low;  // values up to `cut` go first
    // Moves the cut up until half the pixels lie at or below it. With values 10, 20 and 200
    // weighing 1, 5 and 2, seen goes from 1 to 6 of 8 and the cut stops at 20. It stays between
    // low and high - 1, so neither half is empty; this needs a box whose range is above 0.
    for (std::uint64_t seen = weights[low]; cut < high - 1 && seen * 2 < total;) seen += weights[++cut];
    // Reorders colours inside this box only, so the ranges of the other boxes stay valid.
    const auto middle = std::partition(colours.begin() + std::ptrdiff_t(box.begin), colours.begin() + std::ptrdiff_t(box.end),
                                       [&](const Colour& colour) { return channel(colour.key, c) <= cut; });
    const std::size_t at = std::size_t(middle - colours.begin());
    return {measure(colours, box.begin, at), measure(colours, at, box.end)};
}

std::vector<Box> median_cut(std::vector<Colour>& colours, std::size_t count) {
    std::vector<Box> boxes{measure(colours, 0, colours.size())};
    while (boxes.size() < count) {
        // The box with the widest spread of one channel; the first of equals.
        auto widest = std::ranges::max_element(boxes, [](const Box& a, const Box& b) { return a.range < b.range; });
        // If even the widest box has no spread, each box is one colour and nothing is left to
        // split.
        if (widest->range == 0) break;
        auto [first, second] = split(colours, *widest);
        *widest = first;
        // Comes after the write through `widest`, because growing the vector can invalidate that
        // iterator.
        boxes.push_back(second);
    }
    return boxes;
}

Rgb8 average(const std::vector<Colour>& colours, const Box& box) {
    std::uint64_t sum[3] = {}, total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        for (int c = 0; c < 3; ++c) sum[c] += channel(colours[i].key, c) * colours[i].weight;
        total += colours[i].weight;
    }
    Rgb8 mean{};
    // Adding half the total rounds to nearest: 10 and 13 with one pixel each give (23 + 1) / 2 =
    // 12. The total is not 0, since a box keeps at least one colour and a colour at least one
    // pixel.
    for (int c = 0; c < 3; ++c) mean[c] = std::uint8_t((sum[c] + total / 2) / total);
    return mean;
}

// Pairs of (colour key, palette index), sorted by key for lookup.
using IndexMap = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

void build_palette(std::vector<Colour> colours, std::size_t limit, IndexedPicture* out, IndexMap* map) {
    // Colours arrive sorted by key, so the pairs made here are already in lookup order.
    if (colours.size() <= limit) {
        for (const Colour& colour : colours) {
            map->push_back({colour.key, std::uint8_t(out->palette.size())});
            out->palette.push_back({channel(colour.key, 0), channel(colour.key, 1), channel(colour.key, 2)});
        }
        return;
    }
    for (const Box& box : median_cut(colours, limit)) {
        for (std::size_t i = box.begin; i < box.end; ++i) map->push_back({colours[i].key, std::uint8_t(out->palette.size())});
        out->palette.push_back(average(colours, box));
    }
    std::ranges::sort(*map);
}

// Colour key to palette index. Past a few thousand colours a direct table
// over every 24-bit key is cheaper than searching for each pixel.
class ColourLookup {
public:
    explicit ColourLookup(IndexMap map) {
        if (map.size() <= kSearchedColours) {
            map_ = std::move(map);
            return;
        }
        table_.resize(std::size_t(1) << 24);
        for (auto [key, index] : map) table_[key] = index;
    }
    // The key must be one the map was built from: the search result is used without a test, and
    // the table gives 0 for an unknown key.
    std::uint8_t operator()(std::uint32_t key) const {
        if (!table_.empty()) return table_[key];
        return std::ranges::lower_bound(map_, key, {}, &IndexMap::value_type::first)->second;
    }

private:
    static constexpr std::size_t kSearchedColours = 4096;
    IndexMap map_;                     // sorted by key
    std::vector<std::uint8_t> table_;  // indexed by key
};

}  // namespace

IndexedPicture index_colours(const RgbaImage& image) {
    IndexedPicture out;
    bool clear = false;
    for (std::size_t i = 3; i < image.pixels.size() && !clear; i += 4) clear = image.pixels[i] < kGifAlphaThreshold;

    IndexMap map;
    // One entry is held back when there are clear pixels, so that the transparent index is at most
    // 255 and fits a byte.
    build_palette(opaque_colours(image), clear ? 255 : 256, &out, &map);
    if (clear) {
        out.transparent = int(out.palette.size());
        out.palette.push_back({0, 0, 0});
    }
    // Reached only when the picture has no pixels; the palette still gets its one entry.
    if (out.palette.empty()) out.palette.push_back({0, 0, 0});

    out.indices.resize(std::size_t(image.width) * image.height);
    const ColourLookup lookup(std::move(map));
    for (std::size_t i = 0; i < out.indices.size(); ++i) {
        const std::uint8_t* p = &image.pixels[i * 4];
        out.indices[i] = p[3] < kGifAlphaThreshold ? std::uint8_t(out.transparent) : lookup(key_of(p));
    }
    return out;
}

}  // namespace kivo
