/*
 * Rewrites a GIF frame against a running copy of the canvas, so that the picture stays the same
 * and compresses better. The display starts from one whole frame; each later frame must pass
 * through in the order it is written, because its pixels are compared with the display and then
 * painted onto it. What still paints afterwards sets the crop, and a frame left with nothing
 * shrinks to one transparent pixel.
 */
#include "recorder/gif_display.hpp"

#include <algorithm>

namespace kivo::recorder {
namespace {

struct Bounds {
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    bool empty() const { return left == UINT32_MAX; }
    void add(std::uint32_t x, std::uint32_t y) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
};

// Keeps the frame's pixels inside `b` (frame coordinates, ends inclusive).
void crop(GifFrame& frame, const Bounds& b) {
    const std::uint32_t w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    if (w == frame.width && h == frame.height) return;
    std::vector<std::uint8_t> kept;
    kept.reserve(std::size_t(w) * h);
    for (std::uint32_t y = b.top; y <= b.bottom; ++y) {
        const auto row = frame.indices.begin() + std::ptrdiff_t(std::size_t(y) * frame.width + b.left);
        kept.insert(kept.end(), row, row + w);
    }
    frame.indices = std::move(kept);
    // The offset moves by what was cut, so the kept pixels land on the same canvas places.
    frame.left = std::uint16_t(frame.left + b.left);
    frame.top = std::uint16_t(frame.top + b.top);
    frame.width = std::uint16_t(w);
    frame.height = std::uint16_t(h);
}

// A frame that paints nothing still has to be written for its delay.
void paint_nothing(GifFrame& frame) {
    frame.left = frame.top = 0;
    frame.width = frame.height = 1;
    frame.palette = {{0, 0, 0}};
    frame.local_palette = true;
    frame.transparent = 0;
    frame.indices = {0};
}

}  // namespace

GifDisplay display_of(const GifFrame& whole) {
    GifDisplay display{whole.width, whole.height, {}};
    display.colours.reserve(whole.indices.size());
    for (std::uint8_t i : whole.indices) display.colours.push_back(int(i) == whole.transparent ? Rgb8{} : whole.palette[i]);
    return display;
}

void paint_changes_only(GifDisplay& display, GifFrame& frame, int palette_size) {
    const bool had_transparent = frame.transparent >= 0;
    if (!had_transparent && !frame.local_palette) {
        frame.transparent = int(frame.palette.size()) - 1;  // the global table keeps its last entry for this
    } else if (!had_transparent && int(frame.palette.size()) < palette_size) {
        // A full local palette gets no entry: transparent stays -1, which no index equals, and
        // only runs can be lengthened.
        frame.transparent = int(frame.palette.size());
        frame.palette.push_back({0, 0, 0});
    }
    const int transparent = frame.transparent;
    int previous = -1;
    bool used_transparent = false;
    Bounds painted;
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            std::uint8_t& index = frame.indices[std::size_t(y) * frame.width + x];
            Rgb8& shown = display.colours[std::size_t(frame.top + y) * display.width + frame.left + x];
            const Rgb8 wanted = int(index) == transparent ? shown : frame.palette[index];
            int chosen = index;
            // The transparent entry's colour is a mere filler: without the second test, a black
            // pixel after a transparent one would match {0, 0, 0} and go unpainted.
            if (previous >= 0 && previous != transparent && frame.palette[std::size_t(previous)] == wanted)
                chosen = previous;
            else if (transparent >= 0 && wanted == shown)
                chosen = transparent;
            index = std::uint8_t(chosen);
            previous = chosen;
            if (chosen == transparent) {
                used_transparent = true;
                continue;
            }
            shown = wanted;
            painted.add(x, y);
        }
    if (painted.empty()) return paint_nothing(frame);
    // An entry added above but not used goes again; the global table keeps its length, as only the
    // frame's claim on it is withdrawn.
    if (!had_transparent && !used_transparent && transparent >= 0) {
        if (frame.local_palette) frame.palette.pop_back();
        frame.transparent = -1;
    }
    if (frame.transparent >= 0) crop(frame, painted);
}

}  // namespace kivo::recorder
