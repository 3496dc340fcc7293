#pragma once
// An animated GIF read frame by frame with each frame's data left compressed,
// and one such frame decoded to the RGBA pixels of its own rectangle. Players
// keep a long GIF in memory as the file stores it and decode a frame only
// when it is shown.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace kivo {

// What one frame's compressed data, and its decoded rectangle, may take.
inline constexpr std::uint64_t kGifFrameByteLimit = 50'000'000;

// Fills the span from the stream; returns how many bytes it gave, 0 at the end.
using GifInput = std::function<std::size_t(std::span<std::uint8_t>)>;

// A frame as stored: its graphic control and image descriptor fields and its
// compressed data.
struct GifCodedFrame {
    std::uint16_t delay = 0;        // centiseconds
    std::uint8_t disposal = 0;      // 0 unspecified, 1 keep, 2 background, 3 previous
    std::optional<std::uint8_t> transparent;
    bool needs_user_input = false;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool interlaced = false;
    std::optional<std::vector<std::uint8_t>> local_palette;  // three bytes a colour
    std::vector<std::uint8_t> data;  // LZW minimum code size, then the sub-blocks joined
};

class GifFrameReader {
public:
    // Reads the header through the global colour table.
    static Result<GifFrameReader> open(GifInput input);
    GifFrameReader(GifFrameReader&&) noexcept;
    GifFrameReader& operator=(GifFrameReader&&) noexcept;
    ~GifFrameReader();

    std::uint16_t width() const;
    std::uint16_t height() const;
    const std::vector<std::uint8_t>& global_palette() const;  // empty when there is none

    // The next frame, or nothing at the end of the stream.
    Result<std::optional<GifCodedFrame>> next_frame();

    struct State;

private:
    explicit GifFrameReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Decodes the first frame of a GIF stream to its rectangle's RGBA bytes
// (width × height × 4, rows in display order): the transparent index gets
// alpha 0, every other pixel alpha 255. Nothing when the stream holds no frame.
Result<std::optional<std::vector<std::uint8_t>>> decode_gif_frame_rgba(std::span<const std::uint8_t> stream);

// Whether the file at `path` is a GIF with more than its first frame: a
// second frame follows, or something after the first cannot be read (which a
// one-frame picture written over the file would lose all the same). Reads no
// further than that; false for a file that is not a readable GIF.
bool holds_gif_animation(const std::filesystem::path& path);

}  // namespace kivo
