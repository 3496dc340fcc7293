#pragma once
// One GIF frame from RGBA pixels: the opaque pixels' own colours when there
// are few enough, else a NeuQuant palette of them, with the entries no pixel
// uses dropped; fully transparent pixels (alpha 0) as one extra black entry.
// A writer's palette memory lets frames share the colours of earlier ones.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/gif_animation.hpp"
#include "recorder/neuquant.hpp"

namespace kivo::recorder {

struct GifOffset {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
};

// What a writer keeps from frame to frame so that frames share colours.
// The first frame's palette becomes the file's global table; a later frame
// it fits is mapped to it and written without a table of its own. Failing
// that, the palette last learnt is used when it fits the frame about as well
// as the pixels it was learnt from. Either way colours keep the shades already
// shown, so pixels that did not visibly change can stay transparent.
struct GifPaletteMemory {
    static constexpr double kLooserFit = 1.25;
    static constexpr double kFitSlack = 0.5;  // summed over red, green and blue
    // A small frame (a pointer, a typed letter) would spend more on a table
    // of its own than on its pixels: it takes the global colours when they
    // lie within 2 per channel on average.
    static constexpr std::size_t kSmallFramePixels = 4096;
    static constexpr double kSmallFrameFit = 6;

    // The first frame's colours and a last entry kept for transparency.
    std::vector<Rgb8> global;
    double global_own_distance = 0;  // mean distance of the first frame's pixels to it
    std::optional<NeuQuant> learnt;
    double own_distance = 0;  // mean distance of its own pixels to it

    double global_distance(std::span<const std::uint8_t> opaque) const;
    bool global_fits(std::span<const std::uint8_t> opaque) const;
    // Whether `learnt` fits, with no more than `colours` entries.
    bool fits(std::span<const std::uint8_t> opaque, int colours) const;
    void keep(NeuQuant quantizer, std::span<const std::uint8_t> opaque);
};

// Mean distance (|red| + |green| + |blue|) of a sample of the RGBA pixels to
// the nearest palette colour.
double palette_distance(const NeuQuant& quantizer, std::span<const std::uint8_t> opaque);

// At most `palette_size` entries in all (64, 128 or 256). The frame's delay
// is 0 and its disposal 1; the caller sets the delay. With `memory`, the
// frame may take the global table (`local_palette` false), and a first frame
// leaves room in its palette for the transparency of later ones.
GifFrame quantize_gif_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                            int palette_size, std::optional<GifOffset> offset = std::nullopt,
                            GifPaletteMemory* memory = nullptr);

// The number of slots of the lookup cache for `opaque` pixels: 2^b with b
// the bit length of opaque - 1, kept within 8..16.
std::size_t gif_cache_slots(std::size_t opaque);

}  // namespace kivo::recorder
