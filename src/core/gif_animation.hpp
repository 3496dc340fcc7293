#pragma once
// An animated GIF (GIF89a) written frame by frame through giflib into a byte
// sink. The caller decides every field: the logical screen, the loop count,
// and each frame's rectangle, local palette, transparency, delay and disposal.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/color.hpp"
#include "core/error.hpp"

namespace kivo {

struct GifFrame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<Rgb8> palette;  // 1 to 256 colours
    bool local_palette = true;  // false: `palette` is the file's global table and is not written again
    int transparent = -1;                              // palette index, or -1
    std::uint16_t delay = 0;                           // hundredths of a second
    std::uint8_t disposal = 1;                         // 1: the frame stays under the next one
    std::vector<std::uint8_t> indices;                 // width * height
};

// Takes the encoder's bytes; false when they could not be kept.
using GifByteSink = std::function<bool(std::span<const std::uint8_t>)>;

class GifAnimation {
public:
    // Writes the header and a logical screen of width x height with a global
    // colour table (flags 0x80 and the table's size, background 0, aspect 0);
    // an empty `global` gives a table of two black entries.
    static Result<GifAnimation> create(GifByteSink sink, std::uint16_t width, std::uint16_t height,
                                       const std::vector<Rgb8>& global = {});
    GifAnimation(GifAnimation&&) noexcept;
    GifAnimation& operator=(GifAnimation&&) noexcept;
    // Writes the trailer when `finish` has not, ignoring failures.
    ~GifAnimation();

    // The NETSCAPE2.0 extension; 0 loops forever.
    Result<void> put_loop_count(std::uint16_t count);
    // A graphic control extension, the image descriptor with the local table,
    // and the compressed indices. The frame's indices may be changed.
    Result<void> put_frame(GifFrame& frame);
    // Writes the trailer byte 0x3B. The encoder is spent afterwards.
    Result<void> finish();

    struct State;

private:
    GifAnimation() = default;
    std::unique_ptr<State> state_;
};

}  // namespace kivo
